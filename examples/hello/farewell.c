/*
 * Joins GREETING_NAME and " says goodbye" into one string literal when compiled.
 */
#include "farewell.h"
#include "greeting.h"

const char *farewell(void) { return GREETING_NAME " says goodbye"; }
