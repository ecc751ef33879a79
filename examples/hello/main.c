#include <stdio.h>
#include "greeting.h"
#include "util/shout.h"

int main(void) {
    puts(shout(greeting()));
    return 0;
}
