// Runs a piece of a test with the rights of an ordinary user.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

// Runs f with the rights of an ordinary user when the test runs as root (permission bits do
// not stop root); the effective user id is restored afterwards.
template <class F>
void AsOrdinaryUser(F&& f) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  f();
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
}
