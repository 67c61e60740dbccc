// The answers of the registry calls where a caller written for the system's
// calls relies on them: each case makes what it needs in a fresh store, makes
// one call (or a short run of them) and tells what it gave and what it left.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// A handle value no call hands out: a result left as the caller set it.
const HKEY kUntouched = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x7777));

// The caller closes the handle. A failure is reported with EXPECT_EQ, since gtest's ASSERT macros
// cannot be used in a function that returns a value; the test then goes on with whatever the call
// left in `key`.
HKEY Create(HKEY root, const char* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKey(root, path, &key), ERROR_SUCCESS) << path;
  return key;
}

// Hands the code back instead of checking it, so that a case can put a refusal into its answer,
// such as 1018 for a write through a handle on a deleted key.
LONG SetDword(HKEY key, const char* name, DWORD v) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Whether `path` names a key of the user's root now.
std::string Exists(const char* path) {
  HKEY key = nullptr;
  // An answer other than found or not found comes out as its number in angle brackets, so that a
  // refused open is not taken for a missing key.
  const LONG rc = RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc == ERROR_SUCCESS ? "yes" : rc == ERROR_FILE_NOT_FOUND ? "no" : "<" + std::to_string(rc) + ">";
}

// The names of a key's sub-keys, then of its values: "A,B|v,w".
std::string Contents(HKEY key) {
  std::string out;
  char name[256];
  for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
    out += (i ? "," : "") + std::string(name);
  out += "|";
  // The size goes in as the room in `name` and comes out as the length of the name read. It has to
  // be set back before the next call, or a short name would leave too little room for a longer one
  // after it.
  DWORD size = sizeof name;
  for (DWORD i = 0; RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = sizeof name)
    out += (i ? "," : "") + std::string(name);
  return out;
}

// A handle's value differs from run to run, so the answers tell only its kind: set to null, left
// at the caller's marker, or replaced by something else.
std::string Handle(HKEY key) {
  if (key == nullptr) return "null";
  return key == kUntouched ? "untouched" : "a handle";
}

// Software\T holding the value "v" and the keys A\B (with a value) and C.
HKEY MakeTree() {
  // The returned handle on Software\T is the caller's to close; the ones on the keys below are
  // closed here. A is made on the way to B and holds no value of its own.
  HKEY top = Create(HKEY_CURRENT_USER, "Software\\T");
  EXPECT_EQ(SetDword(top, "v", 1), ERROR_SUCCESS);
  HKEY leaf = Create(top, "A\\B");
  EXPECT_EQ(SetDword(leaf, "deep", 2), ERROR_SUCCESS);
  RegCloseKey(leaf);
  RegCloseKey(Create(top, "C"));
  return top;
}

struct Case {
  const char* what;
  // Does the calls and returns codes, handle kinds and what is left as one text. It is compared as
  // a whole with `want`, so the spaces and trailing commas count too.
  std::function<std::string()> run;
  std::string want;
};

class RegistryAnswers : public RegistryFolderTest {
 protected:
  RegistryAnswers() : RegistryFolderTest("regansw") {}

  // Runs the cases in order. If the root cannot be emptied, the assertion leaves this function and
  // the remaining cases are not run, as they would start from the keys of an earlier one.
  static void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // The EXPECT checks inside a case's own steps and helpers then report which case they belong
      // to.
      SCOPED_TRACE(c.what);
      // Each case meets an empty user root.
      ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);
      EXPECT_EQ(c.run(), c.want);
    }
  }
};

}  // namespace

TEST_F(RegistryAnswers, AsTheSystemsCalls) {
  const std::vector<Case> cases = {
      // RegDeleteTree with an empty or null sub-key: what the key holds goes,
      // the key and its handle stay.
      {"RegDeleteTree(key, \"\")",
       [] {
         HKEY top = MakeTree();
         const LONG rc = RegDeleteTree(top, "");
         // Writing through the same handle after the deletion shows that it still works. The "|w"
         // in the answer then means no sub-keys, the old value "v" gone, and the new value alone.
         const LONG after = SetDword(top, "w", 3);
         const std::string out = std::to_string(rc) + " " + std::to_string(after) + " " + Contents(top) + " " +
                                 Exists("Software\\T") + " " + Exists("Software\\T\\A\\B");
         RegCloseKey(top);
         return out;
       },
       "0 0 |w yes no"},
      {"RegDeleteTree(key, null)",
       [] {
         HKEY top = MakeTree();
         const LONG rc = RegDeleteTree(top, nullptr);
         const LONG after = SetDword(top, "w", 3);
         const std::string out = std::to_string(rc) + " " + std::to_string(after) + " " + Contents(top);
         RegCloseKey(top);
         return out;
       },
       "0 0 |w"},
      // Only through a handle with the right to delete, as the system's.
      {"RegDeleteTree through a handle for reading, for writing, for all",
       [] {
         RegCloseKey(MakeTree());
         std::string out;
         // The order matters: full access comes last because it succeeds and empties Software,
         // while the two refused rounds must find the tree whole and leave it so for the next.
         for (const REGSAM sam :
              {static_cast<REGSAM>(KEY_READ), static_cast<REGSAM>(KEY_WRITE), static_cast<REGSAM>(KEY_ALL_ACCESS)}) {
           HKEY key = nullptr;
           EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, sam, &key), ERROR_SUCCESS);
           // Two ways to delete are tried through one handle: a path below it, and everything the
           // handle's own key holds. C lies outside T\A, so it can only go with the second.
           const LONG below = RegDeleteTree(key, "T\\A");
           // The -1 stands for an open that gave no handle; it matches no expected answer, so the
           // case fails instead of calling RegDeleteTree on null.
           const LONG held = key != nullptr ? RegDeleteTree(key, nullptr) : -1;
           RegCloseKey(key);
           out += std::to_string(below) + " " + std::to_string(held) + " " + Exists("Software\\T\\C") + ", ";
         }
         return out;
       },
       "5 5 yes, 5 5 yes, 0 0 no, "},
      {"RegDeleteTree(root, \"\")",
       [] {
         RegCloseKey(MakeTree());
         const LONG rc = RegDeleteTree(HKEY_CURRENT_USER, "");
         const std::string left = Contents(HKEY_CURRENT_USER);
         // The root's contents were read before this write, so the lone "|" shows it emptied and
         // the last 0 shows that it still takes values.
         return std::to_string(rc) + " " + left + " " + std::to_string(SetDword(HKEY_CURRENT_USER, "r", 1));
       },
       "0 | 0"},
      {"RegDeleteTree(parent, \"T\") takes the key itself",
       [] {
         HKEY top = MakeTree();
         HKEY parent = Create(HKEY_CURRENT_USER, "Software");
         const LONG rc = RegDeleteTree(parent, "T");
         // A named sub-key is deleted together with its contents, unlike the empty and null forms.
         // The handle `top` now stands on a deleted key, so the write gives 1018, while the parent
         // Software remains.
         const std::string out = std::to_string(rc) + " " + std::to_string(SetDword(top, "w", 3)) + " " +
                                 Exists("Software\\T") + " " + Exists("Software");
         RegCloseKey(top);
         RegCloseKey(parent);
         return out;
       },
       "0 1018 no yes"},

      // RegEnumValue with a name buffer too small: 234 with the value's type
      // and data size; no data copied.
      {"RegEnumValue, name too long, size asked",
       [] {
         HKEY key = Create(HKEY_CURRENT_USER, "Software\\V");
         const BYTE bytes[5] = {1, 2, 3, 4, 5};
         EXPECT_EQ(RegSetValueEx(key, "LongName", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
         // Room for three characters and the terminator, against the eight of "LongName".
         char name[4] = "xy";
         // The starting type and size are ones the value does not have, so 3 (REG_BINARY) and 5
         // must come from the call. `cch` is expected to stay 4: it does not tell the caller how
         // much room the name needs.
         DWORD cch = sizeof name, type = 0xFFFF, size = 0;
         const LONG rc = RegEnumValue(key, 0, name, &cch, nullptr, &type, nullptr, &size);
         RegCloseKey(key);
         return std::to_string(rc) + " type " + std::to_string(type) + " size " + std::to_string(size) + " room " +
                std::to_string(cch);
       },
       "234 type 3 size 5 room 4"},
      {"RegEnumValue, name too long, data buffer given",
       [] {
         HKEY key = Create(HKEY_CURRENT_USER, "Software\\V");
         // The bytes of 0x01020304 are stored lowest first, so data[0] becomes 4 once the data is
         // copied. It is still 0 after the first call, although that call already lowers `size`
         // from 16 to 4.
         EXPECT_EQ(SetDword(key, "LongName", 0x01020304), ERROR_SUCCESS);
         char name[4];
         BYTE data[16] = {};
         DWORD cch = sizeof name, type = 0xFFFF, size = sizeof data;
         const LONG rc = RegEnumValue(key, 0, name, &cch, nullptr, &type, data, &size);
         const std::string first = std::to_string(rc) + " type " + std::to_string(type) + " size " +
                                   std::to_string(size) + " data " + std::to_string(data[0]);
         // Asked again with room, as callers do: the data buffer's size again.
         char room[64];
         // Fresh sizes, since the first call has changed `size` to the value's 4 bytes. `data` is
         // not cleared in between: it is still zero, so the final 4 in data[0] comes from this
         // second call.
         DWORD cch2 = sizeof room, size2 = sizeof data;
         const LONG again = RegEnumValue(key, 0, room, &cch2, nullptr, &type, data, &size2);
         RegCloseKey(key);
         return first + " then " + std::to_string(again) + " " + room + " " + std::to_string(size2) + " " +
                std::to_string(data[0]);
       },
       "234 type 4 size 4 data 0 then 0 LongName 4 4"},

      // A failed open or create sets the result to null.
      {"RegOpenKeyEx of a missing key",
       [] {
         // Starts at the marker and not at null, so that "null" in the answer shows the call wrote
         // the result itself.
         HKEY key = kUntouched;
         const LONG rc = RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &key);
         return std::to_string(rc) + " " + Handle(key);
       },
       "2 null"},
      {"RegOpenKeyEx through a bad handle",
       [] {
         HKEY key = kUntouched;
         // The marker serves twice here: as a parent that is no valid handle, which gives 6, and
         // as the result's starting value.
         const LONG rc = RegOpenKeyEx(kUntouched, "x", 0, KEY_READ, &key);
         return std::to_string(rc) + " " + Handle(key);
       },
       "6 null"},
      {"RegOpenKeyEx through a handle on a deleted key",
       [] {
         HKEY gone = Create(HKEY_CURRENT_USER, "Software\\Gone");
         // The key can be deleted while a handle on it is open. The handle outlives the key and is
         // still closed at the end of the case.
         EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_SUCCESS);
         HKEY key = kUntouched;
         // A null sub-key asks for the handle's own key again, so the 1018 is about that key and
         // not about a path below it.
         const LONG rc = RegOpenKeyEx(gone, nullptr, 0, KEY_READ, &key);
         RegCloseKey(gone);
         return std::to_string(rc) + " " + Handle(key);
       },
       "1018 null"},
      {"RegCreateKeyEx of a name too long",
       [] {
         HKEY key = kUntouched;
         // A single key name may have 255 characters; the 256 here are one too many. The limit is
         // for one part of the path, not for the path with "Software\" in front.
         const LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, ("Software\\" + std::string(256, 'n')).c_str(), 0, nullptr,
                                        0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
         return std::to_string(rc) + " " + Handle(key);
       },
       "87 null"},
      {"RegCreateKeyEx through a handle for reading",
       [] {
         RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\R"));
         HKEY reader = nullptr;
         EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\R", 0, KEY_READ, &reader), ERROR_SUCCESS);
         HKEY key = kUntouched;
         // Making a sub-key needs more than the reading right of the parent handle, whatever
         // access is asked for the new key. The Exists check then shows that the refused call left
         // no key behind.
         const LONG rc = RegCreateKeyEx(reader, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
         RegCloseKey(reader);
         return std::to_string(rc) + " " + Handle(key) + " " + Exists("Software\\R\\New");
       },
       "5 null no"},
      {"RegConnectRegistry of another computer, of a bad root, of this one",
       [] {
         std::string out;
         const struct {
           const char* name;
           HKEY root;
         } calls[] = {{"\\\\far-away", HKEY_LOCAL_MACHINE}, {nullptr, kUntouched}, {".", HKEY_CURRENT_USER}};
         // The first two calls differ in what is wrong: a computer name with a valid root gives
         // 50, and no computer name with a bad root gives 6. The name "." counts as this computer
         // and opens a handle, which must be closed.
         for (const auto& call : calls) {
           HKEY key = kUntouched;
           const LONG rc = RegConnectRegistry(call.name, call.root, &key);
           out += std::to_string(rc) + " " + Handle(key) + ", ";
           if (rc == ERROR_SUCCESS) RegCloseKey(key);
         }
         return out;
       },
       "50 null, 6 null, 0 a handle, "},
      {"RegCreateKey that succeeds",
       [] {
         // The counterpart of the failures above: on success the marker is replaced by a real
         // handle.
         HKEY key = kUntouched;
         const LONG rc = RegCreateKey(HKEY_CURRENT_USER, "Software\\Made", &key);
         const std::string out = std::to_string(rc) + " " + Handle(key);
         RegCloseKey(key);
         return out;
       },
       "0 a handle"},

      // RegFlushKey answers 1018 on a deleted key, as every other call.
      {"RegFlushKey of a deleted key",
       [] {
         HKEY gone = Create(HKEY_CURRENT_USER, "Software\\Gone");
         // Flushed once while the key exists, so that the later 1018 can be put down to the
         // deletion and not to the handle.
         const LONG before = RegFlushKey(gone);
         EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_SUCCESS);
         const LONG after = RegFlushKey(gone);
         const LONG query = RegQueryValueEx(gone, "v", nullptr, nullptr, nullptr, nullptr);
         RegCloseKey(gone);
         // The root is flushed last to show that a deleted key below it does not disturb it.
         return std::to_string(before) + " " + std::to_string(after) + " " + std::to_string(query) + " " +
                std::to_string(RegFlushKey(HKEY_CURRENT_USER));
       },
       "0 1018 1018 0"},
      {"RegFlushKey of a key deleted with its parent's tree",
       [] {
         HKEY top = MakeTree();
         HKEY leaf = nullptr;
         EXPECT_EQ(RegOpenKeyEx(top, "A\\B", 0, KEY_READ, &leaf), ERROR_SUCCESS);
         // A null sub-key empties `top` but keeps it. So one deletion gives both answers: 1018 for
         // the leaf two levels down and 0 for the key the call was made on.
         EXPECT_EQ(RegDeleteTree(top, nullptr), ERROR_SUCCESS);
         const std::string out = std::to_string(RegFlushKey(leaf)) + " " + std::to_string(RegFlushKey(top));
         RegCloseKey(leaf);
         RegCloseKey(top);
         return out;
       },
       "1018 0"},

      // RegRenameKey needs a handle opened for writing.
      {"RegRenameKey through a handle for reading",
       [] {
         RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\R\\Sub"));
         HKEY reader = nullptr;
         EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\R", 0, KEY_READ, &reader), ERROR_SUCCESS);
         // A null sub-key renames the handle's own key, a given one renames the key below. Both
         // need the writing right, so both give 5, and the two Exists checks show that neither
         // name changed.
         const LONG itself = RegRenameKey(reader, nullptr, "New");
         const LONG below = RegRenameKey(reader, "Sub", "New");
         RegCloseKey(reader);
         return std::to_string(itself) + " " + std::to_string(below) + " " + Exists("Software\\R\\Sub") + " " +
                Exists("Software\\New");
       },
       "5 5 yes no"},
      {"RegRenameKey through a handle for writing",
       [] {
         RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\R\\Sub"));
         HKEY writer = nullptr;
         EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\R", 0, KEY_WRITE, &writer), ERROR_SUCCESS);
         const LONG below = RegRenameKey(writer, "Sub", "Other");
         // The key below is renamed first and the handle's own key second, through the same
         // handle. Finding Software\New\Other at the end proves that both took effect and that
         // Other moved along with its parent.
         const LONG itself = RegRenameKey(writer, nullptr, "New");
         RegCloseKey(writer);
         return std::to_string(below) + " " + std::to_string(itself) + " " + Exists("Software\\New\\Other");
       },
       "0 0 yes"},

      // A sub-key path that starts with a backslash: 161, nothing made or
      // changed.
      {"leading backslash, every call that takes a sub-key",
       [] {
         HKEY top = MakeTree();
         HKEY key = kUntouched;
         std::string out = std::to_string(RegOpenKeyEx(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &key));
         out += " " + Handle(key);
         // The failed open has set the result to null, so the marker is put back before the next
         // call; otherwise that call's "null" would prove nothing.
         key = kUntouched;
         out += " " + std::to_string(RegCreateKeyEx(HKEY_CURRENT_USER, "\\Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                    nullptr, &key, nullptr));
         out += " " + Handle(key);
         key = kUntouched;
         // A exists below `top`, and so does C in the calls that follow. Without the backslash
         // these paths would be found, so 161 is about the form of the path and not about a
         // missing key.
         out += " " + std::to_string(RegCreateKey(top, "\\A", &key));
         out += " " + Handle(key);
         out += " " + std::to_string(RegDeleteKey(top, "\\C"));
         out += " " + std::to_string(RegDeleteTree(HKEY_CURRENT_USER, "\\Software\\T"));
         out += " " + std::to_string(RegRenameKey(top, "\\C", "D"));
         // "A,C|v" is what MakeTree built: C was neither deleted nor renamed to D, and T kept its
         // contents although its own path was given to RegDeleteTree.
         out += " " + Exists("Software\\New") + " " + Contents(top);
         RegCloseKey(top);
         return out;
       },
       "161 null 161 null 161 null 161 161 161 no A,C|v"},
      {"a lone backslash and a doubled one inside",
       [] {
         RegCloseKey(MakeTree());
         HKEY key = kUntouched;
         std::string out = std::to_string(RegOpenKeyEx(HKEY_CURRENT_USER, "\\", 0, KEY_READ, &key));
         out += " " + Handle(key);
         key = nullptr;
         // Only the leading backslash is refused. One doubled between two names and one at the end
         // are passed over, so this path opens Software\T.
         out += " " + std::to_string(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\\\T\\", 0, KEY_READ, &key));
         RegCloseKey(key);
         return out;
       },
       "161 null 0"},

      // RegQueryValueEx of a missing value with no data buffer: size 0.
      {"RegQueryValueEx, missing value, size asked",
       [] {
         HKEY key = Create(HKEY_CURRENT_USER, "Software\\Q");
         // 77 is the size of no value here, so the 0 in the answer was written by the call even
         // though it failed. A caller that allocates by the size then gets nothing to read.
         DWORD size = 77, type = 0xFFFF;
         const LONG rc = RegQueryValueEx(key, "missing", nullptr, &type, nullptr, &size);
         RegCloseKey(key);
         return std::to_string(rc) + " size " + std::to_string(size);
       },
       "2 size 0"},
      {"RegQueryValueEx, present value, size asked",
       [] {
         HKEY key = Create(HKEY_CURRENT_USER, "Software\\Q");
         EXPECT_EQ(SetDword(key, "here", 1), ERROR_SUCCESS);
         // Here the same starting 77 becomes 4, the size of a DWORD, with 0 as the answer although
         // no data buffer was given.
         DWORD size = 77;
         const LONG rc = RegQueryValueEx(key, "here", nullptr, nullptr, nullptr, &size);
         RegCloseKey(key);
         return std::to_string(rc) + " size " + std::to_string(size);
       },
       "0 size 4"},
  };
  RunCases(cases);
}

// Nested write transactions: an end that asks to commit when nothing will
// be committed is told so, and the store is left as the ends asked.
TEST_F(RegistryAnswers, AnEndThatAsksToCommitIsToldWhenNothingIs) {
  // Runs begins and ends in the order `steps` spells ('b' begin, 'c' an end
  // that commits, 'r' one that rolls back), the key Software\Doomed made
  // after the first begin: the ends' answers and whether the key is stored.
  const auto run = [](const std::string& steps) {
    std::string out;
    bool made = false;
    for (char step : steps) {
      if (step == 'b') {
        EXPECT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
        // Made once, inside the outermost transaction, and not again by later begins. Its presence
        // at the end therefore tells how the whole nest ended.
        if (!made) RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Doomed"));
        made = true;
        continue;
      }
      // Every end's answer is kept, not just the last, since an inner end can succeed where the
      // outer one is then refused.
      out += std::to_string(RegEndWriteTransaction(HKEY_CURRENT_USER, step == 'c' ? TRUE : FALSE)) + " ";
    }
    // Looked up after the last end. The spelled steps hold as many ends as begins, so no
    // transaction is left open for this check or for the emptying of the root before the next
    // case.
    return out + Exists("Software\\Doomed");
  };
  // The cases follow one rule: a rollback at any depth dooms the whole nest. In "bbrc" the inner
  // rollback is granted with 0, then the outer end asks to commit, gets 6704, and the key is gone.
  // A rollback after it would get 0, as in "bbrr", since that is what happens anyway. In "bbrbcc"
  // the begin after the rollback still succeeds, but does not revive the nest: both commits get
  // 6704.
  const std::vector<Case> cases = {
      {"inner rollback, outer commit", [&] { return run("bbrc"); }, "0 6704 no"},
      {"inner commit, outer commit", [&] { return run("bbcc"); }, "0 0 yes"},
      {"inner commit, outer rollback", [&] { return run("bbcr"); }, "0 0 no"},
      {"both roll back", [&] { return run("bbrr"); }, "0 0 no"},
      {"one rollback among three", [&] { return run("bbbrcc"); }, "0 6704 6704 no"},
      {"an inner one after the rollback", [&] { return run("bbrbcc"); }, "0 6704 6704 no"},
      {"one transaction, committed", [&] { return run("bc"); }, "0 yes"},
      {"one transaction, rolled back", [&] { return run("br"); }, "0 no"},
  };
  // `cases` hold `run` by reference, so they have to be run while this function's locals exist.
  RunCases(cases);
  // The store takes the next transaction as any other.
  EXPECT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  // The key is stored by a commit that follows both doomed and rolled back nests, so no rollback
  // is carried over into a new outermost transaction.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Next"));
  EXPECT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, TRUE), ERROR_SUCCESS);
  EXPECT_EQ(Exists("Software\\Next"), "yes");
  // One end more than there were begins: with no transaction open it is refused, which also shows
  // that the earlier nests left none behind.
  EXPECT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, TRUE), ERROR_INVALID_PARAMETER);
}

}  // namespace HARBIX_TEST_FILE
