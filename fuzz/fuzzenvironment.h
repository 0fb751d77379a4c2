#pragma once

#include <QString>

/**
 * What every fuzz harness sets up once per process, for libFuzzer and the replay driver alike:
 * a headless application, quiet Qt messages, and HOME and XDG folders of its own, so that no
 * input reads or changes the settings of whoever runs it.
 */
class FuzzEnvironment
{
public:
    /**
     * Call first thing in LLVMFuzzerInitialize with its arguments. Returns a scratch folder that
     * lives until the process ends.
     */
    static QString setUp(int *argc, char ***argv);

    /** Reports a broken invariant of the harness and aborts, which both runners count as failure. */
    [[noreturn]] static void fail(const char *condition, const char *file, int line);
};

// A check of the harness: unlike assert() it stays on in release builds.
#define FUZZ_REQUIRE(condition)                                                                    \
    ((condition) ? void() : FuzzEnvironment::fail(#condition, __FILE__, __LINE__))
