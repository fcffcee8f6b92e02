// The LZMA SDK decoder is shipped as source; it is compiled here, once, for the codecs.
#include <lzma/LzmaDec.c>
