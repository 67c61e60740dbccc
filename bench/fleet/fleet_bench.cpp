// The console's own work at the size of a large fleet, each figure beside
// its floor, measured in one run:
//   - a fleet map of N terminals in G groups written with the console's
//     writers into a private registry store;
//   - the standalone load of that map into a real fleet tree (under Xvfb),
//     with the longest stretch the GUI thread spent without answering,
//     beside SQLite reading the same rows;
//   - the save of the tree back into the map, beside SQLite writing the
//     rows the save leaves (the map and its copy) in one transaction into a
//     store of the same layout;
//   - the client-server load of a tree of the same size from the stand-in
//     fleet server, beside a plain JSON parse of the same document.
// usage: fleet_bench N [G]   (G defaults to 100)
#include <arpa/inet.h>
#include <json/json.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <strings.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fleet/fleetmap.h"
#include "console/ui/treectrlgroupterm.h"
#include "net/restsession.h"
#include "tests/peers/fleet_server.h"

namespace {

using bench_fleet::GroupName;
using bench_fleet::Mac;
using bench_fleet::WriteMap;

using Clock = std::chrono::steady_clock;

// Sets the console's fleet tree against bare SQLite and a bare JSON parse. main writes a map into
// a temporary registry folder, reads its rows with SQLite, then loads and saves the tree in a
// window; the rows left by the save are written to a second database as its floor. Next it starts
// a server on a generated document, logs in and loads a second window from it. TimedLoad starts
// each load and PumpUntil runs the events until it ends. The registry folder must be set before
// the first registry call.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int Fail(const std::string& text) {
  std::fprintf(stderr, "fleet_bench: %s\n", text.c_str());
  return 1;
}

// ---- the floors: SQLite alone ----

int CompareNoCase(void*, int n1, const void* s1, int n2, const void* s2) {
  // SQLite hands over lengths and no terminating zero, so only the common length is compared. On a
  // tie the shorter name sorts first: "Fleet" against "FLEET2" finds 5 equal characters and gives
  // 5 - 6 = -1.
  const int n = std::min(n1, n2);
  const int c = strncasecmp(static_cast<const char*>(s1), static_cast<const char*>(s2), static_cast<size_t>(n));
  return c != 0 ? c : n1 - n2;
}

// One row of either table. For a value, parent holds the id of its key; for a key, type and data
// keep their defaults.
struct Row {
  sqlite3_int64 id = 0, parent = 0;
  std::string name;
  sqlite3_int64 type = 0;
  std::string data;
};

sqlite3* Open(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return nullptr;
  // The name columns are declared COLLATE REGNAME, and SQLite cannot work their unique indexes on
  // a connection without this function.
  sqlite3_create_collation(db, "REGNAME", SQLITE_UTF8, nullptr, CompareNoCase);
  return db;
}

std::vector<Row> ReadRows(sqlite3* db, const char* sql) {
  std::vector<Row> rows;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    Row r;
    r.id = sqlite3_column_int64(st, 0);
    r.parent = sqlite3_column_int64(st, 1);
    r.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    if (sqlite3_column_count(st) > 3) {
      r.type = sqlite3_column_int64(st, 3);
      r.data.assign(static_cast<const char*>(sqlite3_column_blob(st, 4)),
                    static_cast<size_t>(sqlite3_column_bytes(st, 4)));
    }
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  return rows;
}

// Every key and value row of the store, read by SQLite alone: the time.
double ReadStore(const std::string& file, std::vector<Row>& keys, std::vector<Row>& values) {
  sqlite3* db = Open(file);
  const auto start = Clock::now();
  // The connection is opened before the clock starts. Both vectors are replaced, so a caller can
  // pass them again to read a later state of the store.
  keys = ReadRows(db, "SELECT id, parent, name FROM keys");
  values = ReadRows(db, "SELECT id, key, name, type, data FROM vals");
  const double seconds = Seconds(start);
  sqlite3_close(db);
  return seconds;
}

// The same rows into a new store of the same layout and journal, in one
// transaction with prepared statements: the time, -1 on failure.
double WriteStore(const std::string& file, const std::vector<Row>& keys, const std::vector<Row>& values) {
  sqlite3* db = Open(file);
  if (db == nullptr) return -1;
  // The tables are made before the clock starts. With WAL and synchronous=FULL the commit syncs
  // the log to disk, and that cost is part of the floor.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
               " name TEXT NOT NULL COLLATE REGNAME, UNIQUE(parent, name));"
               "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
               " name TEXT NOT NULL COLLATE REGNAME, type INTEGER NOT NULL, data BLOB NOT NULL,"
               " secret INTEGER NOT NULL DEFAULT 0, UNIQUE(key, name));",
               nullptr, nullptr, nullptr);
  const auto start = Clock::now();
  // One transaction means one synced commit for all rows instead of one per insert. IMMEDIATE
  // takes the write lock here and not at the first insert.
  bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* key = nullptr;
  sqlite3_stmt* val = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO keys(id, parent, name) VALUES(?1, ?2, ?3)", -1, &key, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO vals(id, key, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)", -1, &val, nullptr);
  for (const Row& r : keys) {
    if (!ok) break;
    // The ids are kept and not assigned anew, so the key column of the values still points at the
    // right keys.
    sqlite3_bind_int64(key, 1, r.id);
    sqlite3_bind_int64(key, 2, r.parent);
    // SQLITE_STATIC makes no copy, so the row's text must stay in place until the statement has
    // run; the vectors are const and outlive both statements.
    sqlite3_bind_text(key, 3, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
    ok = sqlite3_step(key) == SQLITE_DONE;
    // A statement that has been stepped must be reset before the next row's values can be bound to
    // it.
    sqlite3_reset(key);
  }
  for (const Row& r : values) {
    if (!ok) break;
    sqlite3_bind_int64(val, 1, r.id);
    sqlite3_bind_int64(val, 2, r.parent);
    sqlite3_bind_text(val, 3, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(val, 4, r.type);
    sqlite3_bind_blob(val, 5, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
    ok = sqlite3_step(val) == SQLITE_DONE;
    sqlite3_reset(val);
  }
  sqlite3_finalize(key);
  sqlite3_finalize(val);
  // After a failed step the commit is skipped, and closing the connection rolls the open
  // transaction back. The clock stops after the commit but before the close.
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  const double seconds = Seconds(start);
  sqlite3_close(db);
  return ok ? seconds : -1;
}

// ---- the window ----

// Runs the GUI thread's events until `done` holds (at most `limit`
// seconds); `longest` gets the longest single piece of work.
bool PumpUntil(const std::function<bool()>& done, double limit, double& longest) {
  // wxEntryStart runs no main loop, so this loop is made the active one for the length of the
  // call; the activator restores the former one on return.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  const auto deadline = Clock::now() + std::chrono::duration<double>(limit);
  // Each piece of work is timed by itself and longest only grows here: pieces of 0.02, 0.30 and
  // 0.05 s leave 0.30. The caller sets its starting value.
  auto timed = [&](const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    longest = std::max(longest, Seconds(start));
  };
  while (true) {
    while (loop.Pending()) timed([&] { loop.Dispatch(); });
    timed([] { wxTheApp->ProcessPendingEvents(); });
    timed([] { wxTheApp->ProcessIdle(); });
    // Checked before the deadline, so work that ends in the last pass still counts as done. The
    // limit is looked at only between passes, so one long piece of work can overrun it.
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    wxMilliSleep(1);
  }
}

// Holds a frame with the tree as its child, so destroying the frame takes the tree along. Destroy
// defers the deletion of a top-level window, so both can outlive this object for a while.
struct TreeWindow {
  wxFrame* frame;
  CTreeCtrlGroupTerm* tree;
  TreeWindow() {
    frame = new wxFrame(nullptr, wxID_ANY, "Fleet bench", wxDefaultPosition, wxSize(500, 700));
    tree = new CTreeCtrlGroupTerm(frame, 1000);
    // Messages go to stderr, since a box would wait for an answer from a user who is not there.
    tree->SetMessageBox([](const std::string& text, const std::string& caption, long) {
      std::fprintf(stderr, "fleet_bench: message box: %s: %s\n", caption.c_str(), text.c_str());
    });
    tree->SetMainWindow(frame);
    tree->Init(0, 1, {}, "Default group", "");
    frame->Show();
  }
  ~TreeWindow() { frame->Destroy(); }
};

// A load of the tree, as the console starts it: its time and the longest
// stretch of the GUI thread; false when it did not end.
bool TimedLoad(TreeWindow& window, double& seconds, double& longest) {
  longest = 0;
  const auto start = Clock::now();
  int initial = 1;
  window.tree->ReloadTree(&initial);
  longest = Seconds(start);  // the part the call does at once
  const bool ended = PumpUntil([&] { return !window.tree->IsLoadRunning(); }, 3600, longest);
  seconds = Seconds(start);
  return ended;
}

// ---- the server's tree ----

Json::Value ServerTerminal(int tid, int gid, int index) {
  Json::Value t;
  const std::string name = "Kiosk-" + std::to_string(index + 1);
  t["terminalid"] = tid;
  t["groupid"] = gid;
  t["templateid"] = 0;
  t["aliasname"] = name;
  t["networkname"] = "kiosk-" + std::to_string(index + 1);
  t["macaddress1"] = Mac(index);
  // Spreads the index over three octets: index 300 gives 10.0.1.44.
  t["ipaddress1"] = "10." + std::to_string((index >> 16) & 255) + "." + std::to_string((index >> 8) & 255) + "." +
                    std::to_string(index & 255);
  t["ipnetmask1"] = "255.255.255.0";
  t["commport"] = "22";
  t["type"] = 27;
  t["termfw"] = "fw-2.1";
  t["useauthentpwd"] = true;
  t["sshrootpwd"] = "rootpw" + std::to_string(index);
  t["configtosend"] = "";
  t["lastconfigupdate"] = "";
  t["lastconfigmessage"] = "";
  t["rebootaftercs"] = false;
  t["lastheartbeat"] = "2024/05/01 10:00:00";
  t["creationdate"] = "2024/01/01 00:00:00";
  t["lastupdate"] = "2024/04/01 00:00:00";
  t["templatename"] = "";
  t["hbgip"] = "10.0.0.254";
  t["username"] = "kiosk";
  return t;
}

// Builds one level of groups and deals the terminals out in turn, as WriteMap does with i %
// groups. No terminal sits directly under home, so its terminalCount is 0 while
// recurseTerminalCount is count.
std::string ServerTreeDocument(int count, int groups) {
  Json::Value home;
  home["groupCount"] = groups;
  home["terminalCount"] = 0;
  home["templateCount"] = 0;
  home["recurseGroupCount"] = groups;
  home["recurseTerminalCount"] = count;
  home["recurseTemplateCount"] = 0;
  home["Groups"] = Json::Value(Json::arrayValue);
  for (int g = 0; g < groups; ++g) {
    Json::Value group;
    const int gid = 10 + g;
    // The first count % groups groups get one more: 1005 terminals in 100 groups make 11 in groups
    // 0 to 4 and 10 in the others, which is what the loop over i below appends.
    const int members = count / groups + (g < count % groups ? 1 : 0);
    group["groupid"] = gid;
    group["parentgroupid"] = 999999;
    group["name"] = GroupName(g);
    group["groupCount"] = 0;
    group["terminalCount"] = members;
    group["templateCount"] = 0;
    group["recurseGroupCount"] = 0;
    group["recurseTerminalCount"] = members;
    group["recurseTemplateCount"] = 0;
    group["Groups"] = Json::Value(Json::arrayValue);
    group["Templates"] = Json::Value(Json::arrayValue);
    group["Terminals"] = Json::Value(Json::arrayValue);
    for (int i = g; i < count; i += groups) group["Terminals"].append(ServerTerminal(100000 + i, gid, i));
    home["Groups"].append(group);
  }
  Json::Value data;
  data["ProductVersion"] = "3.3.0100";
  data["RemoteControlWarningMessage"] = "";
  data["HomeTitle"] = "Fleet";
  data["HomeUpdateTimeRange"] = "";
  data["HomeUpdateMaxTerminal"] = 30;
  data["HomeUpdateMaxBandwidth"] = 0;
  data["TermUpTimeOut"] = 0;
  data["SSHKeys"] = Json::Value(Json::arrayValue);
  data["Home"] = home;
  Json::Value document;
  document["data"] = data;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, document);
}

double ParseDocument(const std::string& text) {
  const auto start = Clock::now();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  const bool ok = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  const double seconds = Seconds(start);
  return ok ? seconds : -1;
}

// The ratio is the time over the floor: 1.5 s over 0.3 s gives 5.0. A floor of 0 or less prints
// 0.0.
void Line(const char* what, int count, double seconds, const char* floorName, double floor) {
  std::printf("%s %d: %.2f s, %s %.2f s, ratio %.1f\n", what, count, seconds, floorName, floor,
              floor > 0 ? seconds / floor : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int groups = argc > 2 ? std::atoi(argv[2]) : 100;
  if (count < 1 || groups < 1) return Fail("usage: fleet_bench N [G]");

  char pattern[] = "/tmp/harbix-fleet-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return Fail("no work folder");
  const std::string work = pattern;
  std::filesystem::create_directories(work + "/registry");
  std::filesystem::create_directories(work + "/temp");
  std::filesystem::create_directories(work + "/server");
  // Comes before WriteMap, so that the map goes into the private folder and not into the user's
  // own store.
  setenv("HARBIX_REGISTRY_DIR", (work + "/registry").c_str(), 1);
  setenv("TEMP", (work + "/temp").c_str(), 1);
  // Removes the work folder on every return below. remove_all gets an error_code because an
  // exception leaving a destructor would end the program.
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } cleanup{work};

  // wxWidgets owns the application object and deletes it in wxEntryCleanup, hence the release. It
  // must be in place before wxEntryStart.
  wxApp::SetInstance(std::make_unique<wxApp>().release());
  // The toolkit gets the program's name only: the counts are ours.
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) return Fail("no display (run it under xvfb-run)");
  int result = 0;
  {
    SetClientServerMode(false);
    auto start = Clock::now();
    if (!WriteMap(count, groups)) return Fail("the map could not be written");
    std::printf("map %d terminals in %d groups written in %.2f s\n", count, groups, Seconds(start));

    const std::string store = work + "/registry/HKEY_CURRENT_USER.db";
    std::vector<Row> keys, values;
    const double readFloor = ReadStore(store, keys, values);

    double loadSeconds = 0, longest = 0;
    {
      TreeWindow window;
      if (!TimedLoad(window, loadSeconds, longest)) return Fail("the standalone load did not end");
      // A partial tree would make the time meaningless, so the count is checked before the figure
      // is printed.
      if (window.tree->GetTerminalCount() != count)
        return Fail("the tree holds " + std::to_string(window.tree->GetTerminalCount()) + " terminals");
      Line("load", count, loadSeconds, "sqlite3 read", readFloor);
      std::printf("load %d: longest GUI stretch %.2f s\n", count, longest);

      start = Clock::now();
      if (window.tree->SaveTreeState() != 1) return Fail("the save failed");
      const double saveSeconds = Seconds(start);
      // Read again because the rows from before the load no longer match the store after the save;
      // the time of this read is not used.
      ReadStore(store, keys, values);
      const double writeFloor = WriteStore(work + "/floor.db", keys, values);
      if (writeFloor < 0) return Fail("the floor's write failed");
      Line("save", count, saveSeconds, "sqlite3", writeFloor);
    }

    // Client-server: the stand-in serves a tree of the same size.
    const std::string document = ServerTreeDocument(count, groups);
    {
      // The stream closes at the end of this block, so the document is fully written before the
      // server starts.
      std::ofstream out(work + "/server/tree.json");
      out << document;
    }
    FleetServerPeer server(work + "/server");
    if (!server.Started()) return Fail("fleet server stand-in: " + server.Problem());
    CRestSession session;
    session.tls = CRestTlsOptions{server.CaFile(), false};
    session.connectTimeoutMs = 5000;
    session.totalTimeoutMs = 600000;
    ParseServerURL(server.Url());
    bool admin = false;
    std::string error;
    if (!RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) return Fail("login: " + error);
    SetClientServerMode(true);
    {
      TreeWindow window;
      window.tree->SetServerSession(&session);
      double serverSeconds = 0;
      if (!TimedLoad(window, serverSeconds, longest)) return Fail("the client-server load did not end");
      if (window.tree->GetTerminalCount() != count)
        return Fail("the server tree gave " + std::to_string(window.tree->GetTerminalCount()) + " terminals");
      const double parse = ParseDocument(document);
      std::printf("server document %.1f MB\n", static_cast<double>(document.size()) / 1e6);
      Line("server load", count, serverSeconds, "json parse", parse);
      std::printf("server load %d: longest GUI stretch %.2f s\n", count, longest);
      // The window's deletion is deferred and session ends with the enclosing block, so the tree
      // must not keep the pointer.
      window.tree->SetServerSession(nullptr);
    }
    SetClientServerMode(false);
  }
  // Stands after the block, so that the session, the server and both window holders are gone
  // before the toolkit closes.
  wxEntryCleanup();
  return result;
}
