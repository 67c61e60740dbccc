/*
 * Plays the failures of a fleet map load into a read state and checks what a later save is told:
 * whether the map was read whole, and if not, the refusal text. The same state is asked in English
 * and then in French, so the text has to follow the language set at the time of the call, not the
 * one at the time of the failure. The label table is installed before any text is asked for, and
 * the interface language, which is shared by the whole process, is put back at the end.
 */
#include "console/ui/rules/fleetmapreadstate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"

namespace HARBIX_TEST_FILE {

namespace {

// A tree may be saved over the fleet map only when its load read the map
// whole; else the save is refused with what was not read, in the
// interface's language.
TEST(FleetMapReadState, ASaveIsRefusedOverAMapReadOnlyInPart) {
  InstallLabelTable();
  // Kept so that tests running later in the same process do not find the interface in French.
  const WORD saved = GetInterfaceLanguage();
  const std::string walk = "The fleet map cannot be read: More data is available.";
  const struct {
    const char* what;
    std::function<void(CFleetMapReadState&)> load;
    std::string english, french;
  } cases[] = {
      {"read whole", [](CFleetMapReadState&) {}, "", ""},
      {"the walk stopped", [&](CFleetMapReadState& s) { s.WalkStopped(walk); },
       "the fleet map was read only in part, and a save would drop what was not read: " + walk,
       "le parc n'a été lu qu'en partie, et un enregistrement perdrait ce qui n'a pas été lu : " + walk},
      {"a terminal key", [](CFleetMapReadState& s) { s.TerminalNotRead("Bulk\\02:00:00:00:01:05", ""); },
       "the fleet map was read only in part, and a save would drop what was not read: the terminal key "
       "'Bulk\\02:00:00:00:01:05' of the fleet map cannot be read",
       "le parc n'a été lu qu'en partie, et un enregistrement perdrait ce qui n'a pas été lu : la clé de terminal "
       "'Bulk\\02:00:00:00:01:05' du parc ne peut pas être lue"},
      {"a terminal key with why, and more",
       [&](CFleetMapReadState& s) {
         // The order of these calls matters: the first failure is the one named, with its reason
         // in brackets, and the later ones are only counted. A second key and a stopped walk
         // together make "2 more not read".
         s.TerminalNotRead("A\\00:11:22:33:44:55", "TerminalType: The system cannot find the file specified.");
         s.TerminalNotRead("B\\00:11:22:33:44:56", "");
         s.WalkStopped(walk);
       },
       "the fleet map was read only in part, and a save would drop what was not read: the terminal key "
       "'A\\00:11:22:33:44:55' of the fleet map cannot be read (TerminalType: The system cannot find the file "
       "specified.); 2 more not read",
       "le parc n'a été lu qu'en partie, et un enregistrement perdrait ce qui n'a pas été lu : la clé de terminal "
       "'A\\00:11:22:33:44:55' du parc ne peut pas être lue (TerminalType: The system cannot find the file "
       "specified.); 2 autre(s) non lu(s)"},
  };
  for (const auto& c : cases) {
    CFleetMapReadState state;
    c.load(state);
    // An empty English text doubles as the mark of a whole read, so a row needs no separate flag.
    EXPECT_EQ(state.ReadWhole(), c.english.empty()) << c.what;
    SetInterfaceLanguage(kLanguageEnglish);
    EXPECT_EQ(state.SaveRefusal(), c.english) << c.what;
    SetInterfaceLanguage(kLanguageFrench);
    EXPECT_EQ(state.SaveRefusal(), c.french) << c.what;
  }
  // Reached even when a row fails, because EXPECT checks carry on; an ASSERT in the loop would
  // leave early and skip it.
  SetInterfaceLanguage(saved);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
