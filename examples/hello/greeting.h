/*
 * Declares greeting and the name literal that farewell.c pastes before its own text.
 */
#ifndef GREETING_H
#define GREETING_H
#define GREETING_NAME "hello"
const char *greeting(void);
#endif
