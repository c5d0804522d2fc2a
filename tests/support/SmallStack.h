// Runs a test body on a thread with a small stack, as plug-in hosts give their worker threads, so
// that code which recurses per level of its input shows it as a crash instead of passing on the
// main thread's 8 MB.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <pthread.h>

namespace halvek::test
{
inline constexpr std::size_t smallThreadStackBytes = 512 * 1024;

// Runs body on a new thread with the given stack size and waits for it; an exception thrown by
// body is rethrown here.
inline void runOnSmallStack (const std::function<void()>& body,
                             std::size_t stackBytes = smallThreadStackBytes)
{
    struct Call
    {
        const std::function<void()>* body;
        std::exception_ptr error;
    } call{&body, nullptr};

    pthread_attr_t attributes;
    ASSERT_EQ (pthread_attr_init (&attributes), 0);
    ASSERT_EQ (pthread_attr_setstacksize (&attributes, stackBytes), 0);
    pthread_t thread;
    const auto started = pthread_create (
        &thread, &attributes,
        [] (void* argument) -> void*
        {
            auto& c = *static_cast<Call*> (argument);
            try
            {
                (*c.body)();
            }
            catch (...)
            {
                c.error = std::current_exception();
            }
            return nullptr;
        },
        &call);
    pthread_attr_destroy (&attributes);
    ASSERT_EQ (started, 0);
    pthread_join (thread, nullptr);
    if (call.error)
        std::rethrow_exception (call.error);
}
} // namespace halvek::test
