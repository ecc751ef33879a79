/*
 * Upper-cases a string into one static buffer, keeping at most 63 characters; each call overwrites
 * it.
 */
#include <ctype.h>
#include <stddef.h>
#include "util/shout.h"

const char *shout(const char *s) {
    static char loud[64];
    size_t i = 0;
    for (; s[i] != '\0' && i + 1 < sizeof loud; ++i) loud[i] = (char)toupper((unsigned char)s[i]);
    loud[i] = '\0';
    return loud;
}
