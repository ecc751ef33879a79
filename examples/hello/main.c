/*
 * Prints the greeting in capitals, "HELLO", then "hello says goodbye", one line each.
 */
#include <stdio.h>
#include "greeting.h"
#include "farewell.h"
#include "util/shout.h"

int main(void) {
    puts(shout(greeting()));
    puts(farewell());
    return 0;
}
