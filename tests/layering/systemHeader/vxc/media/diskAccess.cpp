// A media file that calls the system itself: the check must name the two system headers and pass the
// C++ library's and the libraries' headers.
#include <cstdint>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <string>
#include <sys/stat.h>
#include <unicode/unistr.h>
