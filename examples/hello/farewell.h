/*
 * Include guard around farewell, which returns a pointer to a constant string.
 */
#ifndef FAREWELL_H
#define FAREWELL_H
const char *farewell(void);
#endif
