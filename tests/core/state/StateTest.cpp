/*
 * Holds one empty test that passes without touching any state.
 */
#include <gtest/gtest.h>
TEST (StateStore, Placeholder) {}
