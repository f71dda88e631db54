/* The library the delay-load tests load: functions whose arguments travel in every kind of place the
 * x86-64 calling convention has (integer and vector registers, the stack, a variadic call's count of
 * vector registers, a returned structure's hidden pointer). */
#include <stdarg.h>

long fixture_integers(long a, long b, long c, long d, long e, long f, long g, long h) {
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g + 10000000 * h;
}

double fixture_vectors(int scale, double x0, double x1, double x2, double x3, double x4, double x5, double x6,
                       double x7, double x8, long tail) {
    return scale * (x0 + 2 * x1 + 3 * x2 + 4 * x3 + 5 * x4 + 6 * x5 + 7 * x6 + 8 * x7 + 9 * x8) +
           (double)tail;
}

double fixture_variadic(int count, ...) {
    va_list list;
    va_start(list, count);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += (i + 1) * va_arg(list, double);
    }
    va_end(list);
    return sum;
}

struct fixture_block {
    long values[6];
};

struct fixture_block fixture_block(long first) {
    struct fixture_block block;
    for (int i = 0; i < 6; ++i) {
        block.values[i] = first + i;
    }
    return block;
}

int partial_present(void) {
    return 7;
}
