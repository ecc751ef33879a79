/*
 * Hands back the GREETING_NAME literal itself, a pointer to static storage.
 */
#include "greeting.h"

const char *greeting(void) { return GREETING_NAME; }
