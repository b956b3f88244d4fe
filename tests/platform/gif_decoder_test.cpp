// giflib behind the image codec seam, by the decoder contract.
#include "support/gif_decoder_contract.h"
