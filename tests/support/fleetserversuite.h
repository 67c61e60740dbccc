// A fleet-server stand-in that lives for a whole suite (its folder is
// "<prefix>-XXXXXX" below TestTempBase(), the server in "server" of it), and
// a REST session pointed at it with the tests' time limits.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "commonlib/jsonitem.h"
#include "commonlib/serveraddress.h"
#include "net/restsession.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"

namespace fleet_test {

// Makes the suite's folder into `folder` and starts the stand-in in it; the
// caller owns the stand-in (StopSuiteFleetServer).
inline FleetServerPeer* StartSuiteFleetServer(const std::string& prefix, std::string& folder) {
  std::string pattern = TestTempBase() + prefix + "-XXXXXX";
  folder = mkdtemp(pattern.data());
  mkdir((folder + "/server").c_str(), 0700);
  return new FleetServerPeer(folder + "/server");  // NOLINT: suite-lived
}

// Stops the stand-in and removes the suite's folder with everything in it.
inline void StopSuiteFleetServer(FleetServerPeer*& server, const std::string& folder) {
  delete server;
  server = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The running test's folder below the suite's, with "registry" and "temp"
// in it, made the registry store and TEMP of the test.
inline std::string MakeTestFolder(const std::string& suiteFolder, ScopedEnvironmentVariables& env) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = suiteFolder + "/" + info->name();
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/registry").c_str(), 0700);
  mkdir((dir + "/temp").c_str(), 0700);
  env.Set("HARBIX_REGISTRY_DIR", dir + "/registry");
  env.Set("TEMP", dir + "/temp");
  return dir;
}

// The session trusts the stand-in's certificate authority, waits at most
// 5 s to connect and 20 s in all; the console's server address is the
// stand-in's.
inline void UseFleetServer(CRestSession& session, const FleetServerPeer& server) {
  session.tls = CRestTlsOptions{server.CaFile(), false};
  session.connectTimeoutMs = 5000;
  session.totalTimeoutMs = 20000;
  ParseServerURL(server.Url());
}

// The session pointed at the stand-in (as UseFleetServer) and logged in as
// its administrator: false with the reason.
inline bool LogInToFleetServer(CRestSession& session, const FleetServerPeer& server, std::string* error) {
  UseFleetServer(session, server);
  bool admin = false;
  return RestLogin(session, nullptr, "admin", "s3cret:pw", admin, error);
}

// The stand-in's request log past the first `seen` characters; `seen`
// moves to its end.
inline std::string RequestsSince(const FleetServerPeer& server, size_t& seen) {
  const std::string all = server.Requests();
  const std::string fresh = all.substr(std::min(seen, all.size()));
  seen = all.size();
  return fresh;
}

// The requests the stand-in holds (those listed in `holdFile`, its
// hold.txt) go on, and no later one is held: false with the reason.
inline bool ReleaseHeldRequests(const FleetServerPeer& server, const std::string& holdFile, std::string* error) {
  std::remove(holdFile.c_str());
  CRestSession release;
  UseFleetServer(release, server);
  CJSonItem reply;
  return RestGetNoAuth(release, nullptr, "/test/release", reply, error);
}

}  // namespace fleet_test
