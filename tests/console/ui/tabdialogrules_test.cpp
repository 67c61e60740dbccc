// The configuration pages' shared rules without a display: the editable
// rule, the check-box values, the handler names, and the page flags through
// loads, stores and changes, including which object a store may reach.
#include "console/ui/rules/tabdialogrules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/model/configobjects.h"

namespace HARBIX_TEST_FILE {

namespace {

std::unique_ptr<CConfigurationTerminalLinux> Linux(DWORD id, const std::string& name) {
  return std::make_unique<CConfigurationTerminalLinux>(id, name, "00:1A:2B:00:00:01", "", "", inet_addr("10.0.0.5"), 0,
                                                       0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-1", 1, 4, 2);
}

TEST(TabDialogRules, DirectionTexts) {
  EXPECT_STREQ(TabDirectionText(1), "Config-->Controls");
  EXPECT_STREQ(TabDirectionText(0), "Controls-->Config");
}

TEST(TabDialogRules, EditableOnlyForALoadOfAReadIdleConfiguration) {
  struct Case {
    int direction;
    DWORD status;
    bool editable;
  } cases[] = {
      {1, STATUS_CONFIG_LOADED, true},
      {1, STATUS_CONFIG_LOADED | STATUS_UP | STATUS_PING | STATUS_CONFIG_CHANGED, true},
      {1, 0, false},
      {1, STATUS_UP | STATUS_PING, false},
      {1, STATUS_CONFIG_LOADED | STATUS_BUSY, false},
      {1, STATUS_BUSY, false},
      // Claimed by an operation that has not begun: its worker may empty the
      // configuration at any moment.
      {1, STATUS_CONFIG_LOADED | STATUS_QUEUED, false},
      {0, STATUS_CONFIG_LOADED, false},
      {2, STATUS_CONFIG_LOADED, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsTabEditable(c.direction, c.status), c.editable) << c.direction << " " << std::hex << c.status;
}

TEST(TabDialogRules, StripClassName) {
  EXPECT_EQ(StripClassName("CTabProxy::OnBnClickedCheckProxyAutoconfig"), "OnBnClickedCheckProxyAutoconfig");
  EXPECT_EQ(StripClassName("EditHostName"), "EditHostName");
  EXPECT_EQ(StripClassName("A::B::C"), "B::C");
  EXPECT_EQ(StripClassName("::X"), "X");
  EXPECT_EQ(StripClassName("X::"), "");
  EXPECT_EQ(StripClassName(""), "");
}

TEST(TabDialogRules, CheckValues) {
  // Unchecked, checked, indeterminate.
  EXPECT_STREQ(CheckStateToValue(0), "0");
  EXPECT_STREQ(CheckStateToValue(1), "1");
  EXPECT_STREQ(CheckStateToValue(2), "1");
  EXPECT_STREQ(CheckStateToValueYN(0), "n");
  EXPECT_STREQ(CheckStateToValueYN(2), "y");
  EXPECT_STREQ(CheckStateToWinValue(2), "true");
  EXPECT_STREQ(CheckStateToWinValue(0), "false");

  struct Read {
    const char* value;
    bool one, yes, win;
  } reads[] = {
      {"1", true, false, false},    {"1 ", false, false, false},  {"01", false, false, false},
      {"y", false, true, false},    {"Y", false, false, false},   {"yes", false, false, false},
      {"true", false, false, true}, {"TRUE", false, false, true}, {"True ", false, false, false},
      {"", false, false, false},    {"0", false, false, false},
  };
  for (const Read& r : reads) {
    EXPECT_EQ(IsCheckValueSet(r.value), r.one) << '"' << r.value << '"';
    EXPECT_EQ(IsCheckValueSetYN(r.value), r.yes) << '"' << r.value << '"';
    EXPECT_EQ(IsWinCheckValueSet(r.value), r.win) << '"' << r.value << '"';
  }
}

class TabPageStateTest : public ::testing::Test {
 protected:
  std::unique_ptr<CConfigurationTerminalLinux> a_ = Linux(1, "a");
  std::unique_ptr<CConfigurationTerminalLinux> b_ = Linux(2, "b");
  TabObjectKey A() const { return TabObjectKey::Of(a_.get()); }
  TabObjectKey B() const { return TabObjectKey::Of(b_.get()); }
  CTabPageState state_;

  // One protocol run: Begin, the value step, End.
  TabValueStep Run(int direction, int editable, const TabObjectKey& object) {
    state_.Begin(direction, editable, object.type, object);
    const TabValueStep step = state_.ValueStep(direction, object);
    state_.End(direction);
    return step;
  }
};

TEST_F(TabPageStateTest, ConstructedQuiet) {
  EXPECT_EQ(state_.IsChangeNotifyEnable(), 0);
  EXPECT_EQ(state_.IsConfigurationChanged(), 0);
  EXPECT_FALSE(state_.MayNotify(A()));
  EXPECT_EQ(state_.ValueStep(0, A()), TabValueStep::None);
}

TEST_F(TabPageStateTest, EditableLoadShowsThenAChangeIsStoredIntoThatObject) {
  EXPECT_EQ(Run(1, 1, A()), TabValueStep::ShowValues);
  EXPECT_EQ(state_.IsChangeNotifyEnable(), 1);
  EXPECT_EQ(state_.IsEditable(), 1);
  EXPECT_EQ(state_.GetObjectType(), static_cast<DWORD>(CONFIG_TYPE_TERMINAL_LINUX));
  // A store with no change writes nothing.
  EXPECT_EQ(Run(0, 0, A()), TabValueStep::None);
  ASSERT_TRUE(state_.MayNotify(A()));
  state_.MarkChanged();
  EXPECT_EQ(Run(0, 0, A()), TabValueStep::StoreValues);
  // A store leaves the flags as they were: a second store writes again.
  EXPECT_EQ(state_.IsConfigurationChanged(), 1);
  EXPECT_EQ(state_.IsChangeNotifyEnable(), 1);
  EXPECT_EQ(Run(0, 0, A()), TabValueStep::StoreValues);
}

TEST_F(TabPageStateTest, ALoadClearsTheChangeAndNeverStores) {
  Run(1, 1, A());
  state_.MarkChanged();
  // Begin of a load: muted and unchanged while the values are filled in.
  EXPECT_TRUE(state_.Begin(1, 1, CONFIG_TYPE_TERMINAL_LINUX, A()));
  EXPECT_EQ(state_.IsChangeNotifyEnable(), 0);
  EXPECT_EQ(state_.IsConfigurationChanged(), 0);
  EXPECT_FALSE(state_.MayNotify(A()));
  EXPECT_EQ(state_.ValueStep(1, A()), TabValueStep::ShowValues);
  state_.End(1);
  EXPECT_EQ(state_.IsChangeNotifyEnable(), 1);
}

TEST_F(TabPageStateTest, NonEditableLoadNeitherShowsNorLetsAChangeReachTheConfiguration) {
  Run(1, 1, A());
  state_.MarkChanged();
  // The configuration is re-read: the page goes non-editable meanwhile.
  EXPECT_EQ(Run(1, 0, A()), TabValueStep::None);
  EXPECT_EQ(state_.IsConfigurationChanged(), 0);
  EXPECT_EQ(state_.IsEditable(), 0);
  // A control re-enabled by the page and touched: not reported, and even a
  // changed flag set by hand stores nothing.
  EXPECT_FALSE(state_.MayNotify(A()));
  state_.MarkChanged();
  EXPECT_EQ(Run(0, 0, A()), TabValueStep::None);
}

TEST_F(TabPageStateTest, AStoreIntoAnotherObjectWritesNothing) {
  Run(1, 1, A());
  state_.MarkChanged();
  EXPECT_FALSE(state_.MayNotify(B()));
  EXPECT_EQ(Run(0, 0, B()), TabValueStep::None);
  EXPECT_EQ(Run(0, 0, A()), TabValueStep::StoreValues);
  EXPECT_EQ(Run(0, 0, TabObjectKey()), TabValueStep::None);
}

TEST_F(TabPageStateTest, ResetOutsideALoadForgetsTheEditedObject) {
  Run(1, 1, A());
  state_.MarkChanged();
  // A group was selected: values reset, flags left as they were.
  state_.Forget();
  EXPECT_EQ(state_.IsConfigurationChanged(), 1);
  EXPECT_EQ(state_.IsChangeNotifyEnable(), 1);
  // Nothing is editable: every enabling rule ANDed with it is off.
  EXPECT_EQ(state_.IsEditable(), 0);
  EXPECT_FALSE(state_.MayNotify(A()));
  EXPECT_EQ(Run(0, 0, A()), TabValueStep::None);
}

TEST_F(TabPageStateTest, MutedPageReportsNothing) {
  Run(1, 1, A());
  state_.SetChangeNotifyEnable(0);
  EXPECT_FALSE(state_.MayNotify(A()));
  state_.SetChangeNotifyEnable(1);
  EXPECT_TRUE(state_.MayNotify(A()));
  EXPECT_FALSE(state_.MayNotify(TabObjectKey()));
}

TEST_F(TabPageStateTest, AnObjectIsKnownByAddressIdAndType) {
  const TabObjectKey a = A();
  TabObjectKey sameAddressOtherId = a;
  sameAddressOtherId.id = 99;
  EXPECT_EQ(a, A());
  EXPECT_FALSE(a == sameAddressOtherId);
  EXPECT_FALSE(a == B());
  EXPECT_TRUE(TabObjectKey::Of(nullptr).IsNone());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
