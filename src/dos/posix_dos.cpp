// placeholder until the DOS layer lands
