#pragma once

extern "C" {
struct fixture_block_t {
    long values[6];
};
long fixture_integers(long a, long b, long c, long d, long e, long f, long g, long h);
double fixture_vectors(int scale, double x0, double x1, double x2, double x3, double x4, double x5, double x6,
                       double x7, double x8, long tail);
double fixture_variadic(int count, ...);
fixture_block_t fixture_block(long first);
// The fixture library has the first and not the second.
int partial_present();
int partial_missing();
// In a library that does not exist.
int absent_function();
}

long call_integers();
double call_vectors();
double call_variadic();
fixture_block_t call_block();
long (*integers_address())(long, long, long, long, long, long, long, long);
int call_partial_present();
int call_partial_missing();
int call_absent();
