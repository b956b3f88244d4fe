// Disk and device failures inside a system call become a pending message and
// a plain failure of that call.
#include <gtest/gtest.h>

#include <vector>

#include "dos/critical_error.h"
#include "core/message_catalogue.h"
#include "support/fake_dos.h"

namespace kinetor::dos {
namespace {

using dos::FakeDos;

TEST(CriticalError, StatusBit15ChoosesDiskOrDevice) {
  struct Case {
    std::uint16_t status;
    MessageCode expected;
  };
  const std::vector<Case> cases = {
      {0x0000, DiskError},    // a disk, read, drive A
      {0x7FFF, DiskError},    // every bit but 15: still a disk
      {0x0100, DiskError},    // a write failure on a disk
      {0x8000, DeviceError},  // a character device (printer, AUX)
      {0x8100, DeviceError},
      {0xFFFF, DeviceError},
  };
  for (const Case& c : cases) {
    for (const MessageCode before : {NoMessage, InvalidDrive, DiskError, DeviceError}) {
      SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << c.status << ", pending "
                                        << std::dec << int(before));
      Session session{Language::English, before};
      onCriticalError(session, c.status);
      EXPECT_EQ(session.pendingMessage, c.expected);
      EXPECT_EQ(session.language, Language::English);
    }
  }
}

TEST(CriticalError, TheInstalledHandlerTurnsAFailedCallIntoAPendingMessage) {
  struct Case {
    const char* what;
    FakeDos::Fault fault;
    MessageCode expected;
  };
  for (const Case& c : {Case{"disk", FakeDos::Fault::DiskError, DiskError},
                        Case{"device", FakeDos::Fault::DeviceError, DeviceError}}) {
    SCOPED_TRACE(c.what);
    FakeDos dos;
    dos.addFile("C:\\WALK.KXS", "TITLE\r\n");
    Session session;
    const auto handler = installCriticalErrorHandler(dos, session);

    dos.injectFault(FakeDos::Operation::Open, 1, c.fault);
    // The call fails to its caller as a missing file would.
    EXPECT_EQ(dos.openFile("WALK.KXS", dos::OpenMode::ReadWriteText), nullptr);
    EXPECT_EQ(session.pendingMessage, c.expected);
    EXPECT_EQ(dos.criticalErrors().size(), 1u);

    // The next call, without a fault, works and leaves the message alone.
    EXPECT_NE(dos.openFile("WALK.KXS", dos::OpenMode::ReadWriteText), nullptr);
    EXPECT_EQ(session.pendingMessage, c.expected);
  }
}

TEST(CriticalError, ASecondFailureBeforeTheReportReplacesTheFirst) {
  FakeDos dos;
  dos.addFile("C:\\WALK.KXS", "TITLE\r\n");
  Session session;
  const auto handler = installCriticalErrorHandler(dos, session);

  dos.injectFault(FakeDos::Operation::Open, 1, FakeDos::Fault::DiskError);
  EXPECT_EQ(dos.openFile("WALK.KXS", dos::OpenMode::ReadWriteText), nullptr);
  dos.injectFault(FakeDos::Operation::Open, 1, FakeDos::Fault::DeviceError);
  EXPECT_EQ(dos.openFile("WALK.KXS", dos::OpenMode::ReadWriteText), nullptr);
  EXPECT_EQ(session.pendingMessage, DeviceError);
}

// A handler lives as long as its guard; an inner guard gives the outer
// handler back when it goes.
TEST(CriticalError, TheGuardRemovesItsHandlerAndPutsBackTheOneBefore) {
  FakeDos dos;
  dos.addFile("C:\\WALK.KXS", "TITLE\r\n");
  const auto failOpen = [&] {
    dos.injectFault(FakeDos::Operation::Open, 1, FakeDos::Fault::DiskError);
    EXPECT_EQ(dos.openFile("WALK.KXS", dos::OpenMode::ReadWriteText), nullptr);
  };
  Session outer;
  {
    const auto outerHandler = installCriticalErrorHandler(dos, outer);
    {
      Session inner;
      const auto innerHandler = installCriticalErrorHandler(dos, inner);
      failOpen();
      EXPECT_EQ(inner.pendingMessage, DiskError);
      EXPECT_EQ(outer.pendingMessage, NoMessage);
    }
    failOpen();
    EXPECT_EQ(outer.pendingMessage, DiskError);
    outer.pendingMessage = NoMessage;
  }
  failOpen();
  EXPECT_EQ(outer.pendingMessage, NoMessage) << "no handler is left once the guards have gone";
}

TEST(CriticalError, AListingOfADriveWithoutADiskLeavesDiskError) {
  FakeDos dos;
  Session session;
  const auto handler = installCriticalErrorHandler(dos, session);
  dos.setNoMedium(0);
  dos.selectDrive(0);

  dos::FoundEntry entry;
  EXPECT_NE(dos.findFirstEntry("*.*", dos::kAttrDirectory, entry), 0);
  EXPECT_EQ(session.pendingMessage, DiskError);
}

}  // namespace
}  // namespace kinetor::dos
