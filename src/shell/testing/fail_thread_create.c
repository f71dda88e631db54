/* A test-only preload library. Every pthread_create is logged (the requested stack size) to the file
 * named by KORVID_TEST_THREAD_LOG; with KORVID_TEST_THREAD_CREATE_ERROR=<errno> it fails with that
 * number instead of creating the thread, as the system does when it cannot reserve the stack. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*create_function)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    const char* log = getenv("KORVID_TEST_THREAD_LOG");
    if (log != NULL) {
        size_t stack = 0;
        if (attributes != NULL) {
            pthread_attr_getstacksize(attributes, &stack);
        }
        FILE* file = fopen(log, "a");
        if (file != NULL) {
            if (attributes != NULL) {
                fprintf(file, "pthread_create stack=%zu\n", stack);
            } else {
                fprintf(file, "pthread_create stack=default\n");
            }
            fclose(file);
        }
    }
    const char* error = getenv("KORVID_TEST_THREAD_CREATE_ERROR");
    if (error != NULL) {
        return atoi(error);
    }
    create_function real = (create_function)dlsym(RTLD_NEXT, "pthread_create");
    return real(thread, attributes, start, argument);
}
