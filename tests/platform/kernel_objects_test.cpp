// Named kernel objects shared between processes: mutexes, events, file
// mappings, waits with time-outs, abandoned mutexes, safe names, security
// descriptors from descriptor strings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel_object_exchange.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "sddl.h"
#include "shared_object.h"
#include "windows.h"

namespace {

// Each test gets a fresh temporary folder. SetUp sets its session subfolder as the session folder
// before any object is made, and TearDown deletes the whole folder with rm -rf.
class KernelObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kv-kobj-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    platform::SetSessionFolder(folder_ + "/session");
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  std::string folder_;
};

// One object kind's create and open calls, so the lifecycle test runs identical steps on mutexes,
// events and mappings.
struct Kind {
  const char* label;
  std::function<HANDLE(const char16_t*)> create;
  std::function<HANDLE(const char16_t*)> open;
};

// The order must match the SharedKind array in the lifecycle test, which pairs entries by index;
// the event is manual-reset and unsignalled, the mapping 64 bytes with no file behind it.
const Kind kKinds[] = {
    {"mutex", [](const char16_t* name) { return CreateMutexW(nullptr, FALSE, name); },
     [](const char16_t* name) { return OpenMutexW(SYNCHRONIZE, FALSE, name); }},
    {"event", [](const char16_t* name) { return CreateEventW(nullptr, TRUE, FALSE, name); },
     [](const char16_t* name) { return OpenEventW(SYNCHRONIZE, FALSE, name); }},
    {"mapping",
     [](const char16_t* name) { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name); },
     [](const char16_t* name) { return OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name); }},
};

// Looks for the backing object under /dev/shm; SharedObjectName yields a name whose only slash is
// the leading one, so plain concatenation forms the path.
bool SegmentExists(const std::u16string& name, platform::SharedKind kind) {
  struct stat status{};
  return stat(("/dev/shm" + platform::SharedObjectName(name, kind)).c_str(), &status) == 0;
}

// Runs body in a forked child; its exit status (or 1000 when it did not exit).
int InChild(const std::function<int()>& body) {
  // The child leaves through _exit, so it runs no exit handlers of the parent's test framework;
  // only statuses up to 255 survive, and a child ended by a signal maps to 1000.
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
}

TEST_F(KernelObjectTest, NamedObjectsAreCreatedOpenedFoundExistingAndGoneAfterTheLastClose) {
  const platform::SharedKind kinds[] = {platform::SharedKind::Mutex, platform::SharedKind::Event,
                                        platform::SharedKind::Mapping};
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const Kind& kind = kKinds[i];
    SCOPED_TRACE(kind.label);
    const char16_t* name = u"Global\\$KVTEST$port";
    EXPECT_EQ(kind.open(name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE first = kind.create(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Global and Local prefixes reach one object in a session, so this create returns another
    // handle to the first object with ERROR_ALREADY_EXISTS rather than failing.
    HANDLE second = kind.create(u"Local\\$KVTEST$port");  // one namespace per session
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE opened = kind.open(name);
    EXPECT_NE(opened, nullptr);
    // Another process sees it too, and sees it gone after the last close here.
    EXPECT_EQ(InChild([&] { return kind.open(name) ? 0 : 1; }), 0);
    // All three handles refer to one object; only after the last of them is closed is the /dev/shm
    // segment gone.
    for (HANDLE handle : {first, second, opened}) EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(SegmentExists(name, kinds[i]));
    // The child returns 0 only when open fails with ERROR_FILE_NOT_FOUND; 1 means it still found
    // the object and 2 means any other error.
    EXPECT_EQ(InChild([&] { return kind.open(name) ? 1 : GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 2; }), 0);
    EXPECT_EQ(kind.open(name), nullptr);
    EXPECT_EQ(kind.open(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(KernelObjectTest, AnObjectWhoseHoldersAllDiedIsNotFoundAndIsCreatedAfresh) {
  const char16_t* name = u"Global\\$KVTEST$dead";
  // The child creates the mapping, writes into it and dies without closing.
  EXPECT_EQ(InChild([&] {
              HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name);
              auto* bytes = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
              if (!bytes) return 1;
              bytes[0] = 'x';
              // SIGKILL ends the child without any close or unmap, so InChild sees no normal exit
              // and returns 1000; return 2 is never reached.
              raise(SIGKILL);
              return 2;
            }),
            1000);
  // With no living holder the old object is gone: open fails, the create below reports
  // ERROR_SUCCESS, and the byte written by the dead child reads as zero.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* bytes = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 16));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 0);
  UnmapViewOfFile(bytes);
  CloseHandle(mapping);
}

TEST_F(KernelObjectTest, AMappingIsSharedBetweenProcessesAndLivesWhileAViewIsMapped) {
  const char16_t* name = u"Global\\$QDSMEMORY$KVTEST";
  // 3136 bytes are 784 uint32 words, so index 783 below is the last word.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3136, name);
  ASSERT_NE(mapping, nullptr);
  auto* block = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[783], 0u);  // a new mapping is all zeros up to its last word
  // Written before the fork; the child reads it through its own view opened by name, not through
  // the parent's pointer.
  block[1] = 7;
  // The child opens it by name, reads the request and writes its answer.
  EXPECT_EQ(InChild([&] {
              HANDLE own = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
              auto* view = static_cast<uint32_t*>(MapViewOfFile(own, FILE_MAP_WRITE, 0, 0, 3136));
              if (!view || view[1] != 7) return 1;
              view[9] = 11;
              return 0;
            }),
            0);
  // The child's write shows here because both views map the same object.
  EXPECT_EQ(block[9], 11u);
  // An existing mapping keeps its contents and its size.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A 3136-byte view succeeds although the create above asked for only 16 bytes.
  auto* second = static_cast<uint32_t*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 3136));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[9], 11u);
  EXPECT_TRUE(UnmapViewOfFile(second));
  CloseHandle(again);
  // The view alone keeps it alive.
  CloseHandle(mapping);
  // The mapping handle is closed, yet the mapped view keeps the object, so open by name still
  // finds it; after the unmap below it is gone.
  HANDLE reopened = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  EXPECT_NE(reopened, nullptr);
  CloseHandle(reopened);
  EXPECT_TRUE(UnmapViewOfFile(block));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);
}

TEST_F(KernelObjectTest, MappingCallsRefuseWhatTheyCannotGive) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Local\\KvRefuse");
  ASSERT_NE(mapping, nullptr);
  // A second handle with read access only, which the write-view case must be refused.
  HANDLE reader = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Local\\KvRefuse");
  ASSERT_NE(reader, nullptr);
  struct Case {
    const char* label;
    std::function<bool()> call;
    DWORD error;
  };
  // Each case must fail and set exactly the listed error; an offset of 4096 counting as misaligned
  // means the required granularity is larger than 4096.
  const Case cases[] = {
      {"write view of a read handle", [&] { return MapViewOfFile(reader, FILE_MAP_WRITE, 0, 0, 0) != nullptr; },
       ERROR_ACCESS_DENIED},
      {"offset off the granularity", [&] { return MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 0) != nullptr; },
       ERROR_MAPPED_ALIGNMENT},
      {"view past the end", [&] { return MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4097) != nullptr; },
       ERROR_ACCESS_DENIED},
      {"unmapping no view", [&] { return UnmapViewOfFile(&mapping) != FALSE; }, ERROR_INVALID_ADDRESS},
      {"size zero",
       [] { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr) != nullptr; },
       ERROR_INVALID_PARAMETER},
      {"unknown protection",
       [] { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, 0x40, 0, 16, nullptr) != nullptr; },
       ERROR_INVALID_PARAMETER},
      {"view of an event's handle",
       [] { return MapViewOfFile(CreateEventW(nullptr, FALSE, FALSE, nullptr), FILE_MAP_READ, 0, 0, 0) != nullptr; },
       ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  void* view = MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(reader);
  CloseHandle(mapping);
}

TEST_F(KernelObjectTest, EventsStartAsAskedAndResetAutomaticallyOrByHand) {
  for (BOOL manual : {FALSE, TRUE}) {
    SCOPED_TRACE(manual ? "manual" : "automatic");
    // Created signalled, so the first zero-time wait succeeds; an automatic event is reset by that
    // wait, while a manual one stays signalled until ResetEvent.
    HANDLE event = CreateEventW(nullptr, manual, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT));
    EXPECT_TRUE(ResetEvent(event));
    // ResetEvent leaves both kinds unsignalled, so a 20 ms wait times out.
    EXPECT_EQ(WaitForSingleObject(event, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
  }
}

// Waiting threads: one set of an automatic-reset event releases exactly one
// of them; one set of a manual-reset event releases all and stays set.
TEST_F(KernelObjectTest, SettingAnEventReleasesOneWaiterOrAll) {
  for (BOOL manual : {FALSE, TRUE}) {
    SCOPED_TRACE(manual ? "manual" : "automatic");
    // Waiters use a second handle opened by name, so the signal must reach them through a
    // different handle to the same event.
    HANDLE event = CreateEventW(nullptr, manual, FALSE, u"Global\\KvWaiters");
    HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, u"Global\\KvWaiters");
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
      waiters.emplace_back([&] {
        if (WaitForSingleObject(opened, INFINITE) == WAIT_OBJECT_0) ++woken;
      });
    EXPECT_TRUE(SetEvent(event));
    int expected = manual ? 3 : 1;
    while (woken.load() < expected) Sleep(1);
    // The one released waiter consumed the automatic event's signal; a manual event is still set.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT));
    if (!manual) {
      EXPECT_EQ(woken.load(), 1);
      for (int released = 2; released <= 3; ++released) {  // a set event is set only once
        SetEvent(event);
        while (woken.load() < released) Sleep(1);
      }
    }
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken.load(), 3);
    CloseHandle(opened);
    CloseHandle(event);
  }
}

TEST_F(KernelObjectTest, WaitsTimeOutOnObjectsThatStayUnsignalled) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Global\\KvBusy");
  std::atomic<bool> held{false}, done{false};
  // Holds the mutex until done is set, so every wait below from the main thread meets an owned
  // mutex.
  std::thread owner([&] {
    WaitForSingleObject(mutex, INFINITE);
    held = true;
    while (!done) Sleep(1);
    ReleaseMutex(mutex);
  });
  while (!held) Sleep(1);
  EXPECT_EQ(WaitForSingleObject(mutex, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The main thread does not own the mutex, so releasing it fails with ERROR_NOT_OWNER.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(WaitForSingleObject(first, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  HANDLE three[] = {first, second, mutex};
  // None of the three is signalled, so the any-of wait times out after 30 ms.
  EXPECT_EQ(WaitForMultipleObjects(3, three, FALSE, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(second);
  // Only second is signalled, giving index 1; being an automatic event, it is reset by this wait.
  EXPECT_EQ(WaitForMultipleObjects(3, three, FALSE, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  done = true;
  owner.join();
  // first was never set and second was reset by the previous wait, so the freed mutex is the only
  // signalled object: index 2. This thread now owns it, which the release below needs.
  EXPECT_EQ(WaitForMultipleObjects(3, three, FALSE, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0 + 2));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // What cannot be waited for.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, nullptr);
  // A mapping cannot be waited on: WAIT_FAILED with ERROR_INVALID_HANDLE. A count of zero and a
  // wait for all are refused as well.
  EXPECT_EQ(WaitForSingleObject(mapping, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForMultipleObjects(0, three, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(2, three, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  for (HANDLE handle : {first, second, mutex, mapping}) CloseHandle(handle);
}

TEST_F(KernelObjectTest, AThreadHandleIsSignalledWhenItsProcedureReturns) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  // Captureless, so it converts to a thread procedure pointer; it blocks on the event passed as
  // its parameter, then returns 42 as the exit code.
  auto procedure = [](LPVOID parameter) -> DWORD {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 42;
  };
  DWORD id = 0, code = 0;
  HANDLE thread = CreateThread(nullptr, 0, procedure, go, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  // The thread is still blocked on go, so its handle is unsignalled and its exit code reads
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(go));
  SetLastError(0);
  // No procedure gives ERROR_INVALID_PARAMETER; a suspended start returns null with
  // ERROR_NOT_SUPPORTED.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateThread(nullptr, 0, procedure, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(KernelObjectTest, AMutexWhoseOwnerDiedIsAbandonedThenUsable) {
  const char16_t* name = u"Global\\$QDSMUTEX$KVTEST";
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(mutex, nullptr);
  int ready[2];
  // The pipe tells the parent that the child holds the mutex before the parent tries it; the child
  // then waits in pause until killed.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    HANDLE own = OpenMutexW(SYNCHRONIZE, FALSE, name);
    char locked = WaitForSingleObject(own, INFINITE) == WAIT_OBJECT_0 ? 'y' : 'n';
    (void)!write(ready[1], &locked, 1);
    pause();
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  EXPECT_EQ(locked, 'y');
  // The child owns the mutex, so a 20 ms wait times out.
  EXPECT_EQ(WaitForSingleObject(mutex, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The owner died holding it: the wait gets WAIT_ABANDONED and this thread now owns the mutex, so
  // it must release it.
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Once released, the mutex behaves normally and a plain wait gets WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // A thread that ends owning it abandons it as well; the multiple wait says which.
  std::thread([&] { WaitForSingleObject(mutex, INFINITE); }).join();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {event, mutex};
  // The event is unsignalled and the mutex sits at index 1, so the abandoned mutex reports
  // WAIT_ABANDONED_0 + 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), static_cast<DWORD>(WAIT_ABANDONED_0 + 1));
  EXPECT_TRUE(ReleaseMutex(mutex));
  close(ready[0]);
  close(ready[1]);
  CloseHandle(event);
  CloseHandle(mutex);
}

TEST_F(KernelObjectTest, HostileNamesBecomeSafeDistinctSharedMemoryNames) {
  std::u16string longName(250, u'p');
  std::u16string longOther = longName;
  longOther.back() = u'q';
  // Pairs that plain character mapping or truncation could merge: a slash and its percent escape,
  // dot-dot paths, and two 250-character names that differ only in the last character.
  const std::u16string names[] = {u"Global\\$QDSMEMORY$a/b",   u"Global\\$QDSMEMORY$a%2Fb", u"..",
                                  u"../../etc/passwd",         u"Global\\..\\..\\x",         u"IP_192.168.0.1:9100",
                                  u"ポート\U0001F5A8",         longName,                     longOther};
  std::vector<std::string> seen;
  std::vector<HANDLE> handles;
  for (const auto& name : names) {
    std::string shm = platform::SharedObjectName(name, platform::SharedKind::Mapping);
    SCOPED_TRACE(shm);
    // The only slash is the leading one and no ".." appears, so no name reaches another directory;
    // the length stays at most 250.
    EXPECT_EQ(shm.rfind('/'), 0u);
    EXPECT_EQ(shm.find(".."), std::string::npos);
    EXPECT_LE(shm.size(), 250u);
    // Every name must differ from all earlier ones, so long names that are shortened still keep
    // distinct results.
    for (const auto& other : seen) EXPECT_NE(shm, other);
    seen.push_back(shm);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
    EXPECT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // no two names met in one object
    handles.push_back(mapping);
  }
  for (HANDLE handle : handles) CloseHandle(handle);
  // A name of MAX_PATH + 1 characters is past the accepted length and is refused with
  // ERROR_FILENAME_EXCED_RANGE.
  std::u16string tooLong(MAX_PATH + 1, u'x');
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, tooLong.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// The session's objects never collide with another session's.
TEST_F(KernelObjectTest, SessionsKeepTheirObjectsApart) {
  HANDLE here = CreateMutexW(nullptr, FALSE, u"Global\\KvSession");
  // Switching the session folder gives the same name a separate object, so this create reports
  // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS.
  platform::SetSessionFolder(folder_ + "/other");
  HANDLE there = CreateMutexW(nullptr, FALSE, u"Global\\KvSession");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(there);
  platform::SetSessionFolder(folder_ + "/session");
  CloseHandle(here);
}

TEST_F(KernelObjectTest, DescriptorStringsAreCheckedAndTheObjectsStayOwnerOnly) {
  const std::u16string valid[] = {u"D:(A;OICI;GA;;;WD)", u"O:BAG:SYD:P(A;;GA;;;SY)(D;CI;0x1F;;;S-1-5-32-545)", u"D:",
                                  u"D:AI(A;ID;GRGW;;;AU)S:"};
  for (const auto& text : valid) {
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    // Each valid string converts and reports a nonzero size; LocalFree returns null when it frees
    // the descriptor.
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, &size));
    EXPECT_GT(size, 0u);
    EXPECT_EQ(LocalFree(descriptor), nullptr);
  }
  // Each breaks the descriptor string grammar once: empty text, an unclosed entry, an unknown
  // entry type, flag, right or trustee, a cut-off SID, a bad object field, an extra field, a mask
  // wider than 32 bits, an unknown or repeated section, and an empty owner.
  const std::u16string invalid[] = {u"",
                                    u"D:(A;OICI;GA;;;WD",
                                    u"D:(X;;GA;;;WD)",
                                    u"D:(A;ZZ;GA;;;WD)",
                                    u"D:(A;;GQ;;;WD)",
                                    u"D:(A;;GA;;;QQ)",
                                    u"D:(A;;GA;;;S-1-)",
                                    u"D:(A;;GA;guid;;WD)",
                                    u"D:(A;;GA;;;WD;)",
                                    u"D:(A;;0x1FFFFFFFF;;;WD)",
                                    u"Q:(A;;GA;;;WD)",
                                    u"D:D:",
                                    u"O:"};
  for (const auto& text : invalid) {
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Only SDDL_REVISION_1 is accepted; revision 2 gives ERROR_UNKNOWN_REVISION.
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:", 2, &descriptor, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));

  // Everyone's full access asked for; the objects are still the owner's alone.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;OICI;GA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                                    nullptr));
  // The descriptor grants Everyone full access and the handle is inheritable, yet the backing
  // file's mode still comes out 0600.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, TRUE};
  const std::u16string name = u"Global\\$QDSEVENTM$KVTEST";
  HANDLE event = CreateEventW(&attributes, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  struct stat status{};
  ASSERT_EQ(stat(("/dev/shm" + platform::SharedObjectName(name, platform::SharedKind::Event)).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  CloseHandle(event);
  LocalFree(descriptor);
  char notADescriptor[64] = {};
  // A buffer that was never built as a descriptor makes the create fail with
  // ERROR_INVALID_SECURITY_DESCR.
  attributes.lpSecurityDescriptor = notADescriptor;
  EXPECT_EQ(CreateMutexW(&attributes, FALSE, u"Global\\KvBadDescriptor"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
}

TEST_F(KernelObjectTest, TwoProcessesExchangeRequestsAndRepliesWithoutLosingOrDoublingOne) {
  // 5000 round trips with a forked server. Exchange adds the client's faults to the server's exit
  // status and returns -1 when the channel cannot be opened, so 0 means every reply came back once
  // and right.
  EXPECT_EQ(exchange::Exchange(u"KVTEST", 5000), 0);
}

}  // namespace
