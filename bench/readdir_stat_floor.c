/* The floor a listing of a directory stands on: read every entry and ask
   the status of each, nothing more. Prints the number of entries.
   Usage: floor_readdir_stat DIR */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  DIR* directory = opendir(argv[1]);
  if (!directory) return 1;
  long entries = 0;
  struct dirent* entry;
  while ((entry = readdir(directory)) != NULL) {
    struct stat status;
    if (fstatat(dirfd(directory), entry->d_name, &status, 0) == 0) ++entries;
  }
  closedir(directory);
  printf("%ld\n", entries);
  return 0;
}
