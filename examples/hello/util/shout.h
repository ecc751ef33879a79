/*
 * Include guard around shout, whose result points into storage that the next call reuses.
 */
#ifndef UTIL_SHOUT_H
#define UTIL_SHOUT_H
const char *shout(const char *s);
#endif
