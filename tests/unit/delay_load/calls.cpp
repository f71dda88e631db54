// The program's calls into the fixture libraries, kept in a library of their own so the stubs can be made
// from its list of undefined functions, as the client's are made from the shell's.
#include "calls.h"

long call_integers() {
    return fixture_integers(1, 2, 3, 4, 5, 6, 7, 8);
}

double call_vectors() {
    return fixture_vectors(2, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 1000);
}

double call_variadic() {
    return fixture_variadic(10, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0);
}

fixture_block_t call_block() {
    return fixture_block(40);
}

long (*integers_address())(long, long, long, long, long, long, long, long) {
    return &fixture_integers;
}

int call_partial_present() {
    return partial_present();
}

int call_partial_missing() {
    return partial_missing();
}

int call_absent() {
    return absent_function();
}
