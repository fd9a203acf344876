#include "platform/launch/x11_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace zarn_ui::launch {
namespace {

// The X server going away shows first as a failed write as often as a failed read: that write
// must fail into the handler that saves, not end the process by SIGPIPE before it can.
TEST(DisplayLossSave, AWriteToAPeerThatWentAwayFailsInsteadOfEndingTheProcess) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::close(fds[1]);
  {
    DisplayLossSave const saver([] {});
    char const byte = 1;
    EXPECT_EQ(::write(fds[0], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler) << "the process's own choice comes back";
  ::close(fds[0]);
}

} // namespace
} // namespace zarn_ui::launch
