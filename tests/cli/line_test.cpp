#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "tests/cli/cli_runner.h"
#include "tests/cli/gang.h"
#include "tests/kit/expected.h"
#include "tests/kit/files.h"
#include "tests/kit/pg/pg_server.h"

// A line of stations, each the real program in a folder of its own, sharing one record on a real
// PostgreSQL server.
namespace tessimor {
namespace {

using testing::Gang, testing::PartMemory, testing::PgServer, testing::ReadWholeFile,
    testing::Result, testing::Shell, testing::WriteWholeFile;
using namespace std::chrono_literals;

constexpr char kGolden[] =
    "0000:000102030405060708090A0B0C0D0E0F\r\n0010:0000000010111213141516170000\r\n0200:CAFE\r\n";
const std::string kNumbering =
    " --serial 0x0010:u32le --serial-start 100000 --crc 0x001C:crc16:0x0000-0x001C";
constexpr int kStations = 4;
constexpr int kRounds = 25;
constexpr int kSlowReplyMs = 50;
constexpr int kRoundsBeforeOutage = 5;
constexpr auto kOutage = std::chrono::seconds(3);
constexpr auto kRetryAfter = std::chrono::milliseconds(200);
constexpr char kInterrupted[] =
    "2 parts of a run that ended without finishing marked interrupted; their numbers are not "
    "handed out again.";
const std::string kRows = "SELECT serial, state FROM parts ORDER BY serial";

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF), written here apart from the program's.
unsigned Crc16(const std::string& bytes) {
  unsigned crc = 0xFFFF;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1) & 0xFFFF;
    }
  }
  return crc;
}

// What an adapter holds once programmed with `serial`: u32le and its CRC-16 over 0x0000-0x001B.
std::string MemoryWith(unsigned serial) {
  char le[9], crc[5];
  std::snprintf(le, sizeof le, "%02X%02X%02X%02X", serial & 0xFF, (serial >> 8) & 0xFF,
                (serial >> 16) & 0xFF, serial >> 24);
  std::snprintf(crc, sizeof crc, "%04X", Crc16(PartMemory(le, "0000").substr(0, 0x1C)));
  return PartMemory(le, crc);
}

// A station: the program in a folder of its own (so a journal of its own) with kGolden, and two
// simulated adapters.
class Station : public testing::Cli {
 public:
  explicit Station(std::string station_name, const PtyFaults& faults = {})
      : Cli([](const std::string& text) { return text; }),
        name(std::move(station_name)),
        gang(2, {faults, faults}) {
    WriteWholeFile(dir.File("golden.txt"), kGolden);
  }
  // How many outcomes wait in its journal, as sqlite3, a reader apart, counts them.
  std::string Waiting() const {
    Shell("cd " + dir.path() +
          " && sqlite3 tessimor-journal.db 'SELECT COUNT(*) FROM outcomes' >waiting 2>&1");
    return ReadWholeFile(dir.File("waiting"));
  }

  const std::string name;
  Gang gang;
};

class CliLineTest : public ::testing::Test {
 protected:
  CliLineTest() { setenv("PGPASSFILE", server.PassFile().c_str(), /*overwrite=*/1); }

  std::string Db(const std::string& url) const { return " --db '" + url + "'"; }
  std::string Program(const Station& station, const std::string& image = "golden.txt") const {
    return "program " + image + kNumbering + Db(url) + " --station " + station.name +
           station.gang.Ports();
  }
  // The stations, all at once, each running `round` until kRounds of them counted.
  static void AllAtOnce(std::vector<std::unique_ptr<Station>>& stations,
                        const std::function<bool(Station&)>& round) {
    std::vector<std::thread> threads;
    for (auto& station : stations) {
      threads.emplace_back([&round, &station] {
        for (int rounds = 0; rounds < kRounds;) rounds += round(*station);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  static std::vector<std::unique_ptr<Station>> Line(const PtyFaults& faults = {}) {
    std::vector<std::unique_ptr<Station>> stations;
    for (int k = 1; k <= kStations; ++k) {
      stations.push_back(std::make_unique<Station>("station" + std::to_string(k), faults));
    }
    return stations;
  }

  PgServer server;
  const std::string url = server.Url();
};

TEST_F(CliLineTest, FourStationsAtOnceNeverShareANumberAndEachAdapterHoldsItsLastPart) {
  std::vector<std::unique_ptr<Station>> stations = Line();
  ASSERT_EQ(stations[0]->Run("db init '" + url + "'"),
            Result(0, "", url + ": made the production record (version 2).\n"));
  AllAtOnce(stations, [this](Station& station) {
    const auto [status, err, out] = station.Run(Program(station));
    EXPECT_EQ(status, 0) << station.name << ": " << err;
    return true;
  });
  EXPECT_EQ(server.Sql("SELECT COUNT(*), COUNT(DISTINCT serial) FROM parts"), "200|200");
  EXPECT_EQ(server.Sql("SELECT station, COUNT(*) FROM parts WHERE state = 'passed' "
                       "GROUP BY station ORDER BY station"),
            "station1|50\nstation2|50\nstation3|50\nstation4|50");
  for (const auto& station : stations) {
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string last = server.Sql("SELECT serial FROM parts WHERE port = '" +
                                          station->gang.Port(i) + "' ORDER BY id DESC LIMIT 1");
      EXPECT_TRUE(station->gang.Memory(i) == MemoryWith(std::stoul(last)))
          << station->name << " adapter " << i << " last got " << last;
    }
  }
  const std::string report = std::get<2>(stations[0]->Run("report" + Db(url)));
  for (int k = 1; k <= kStations; ++k) {
    const std::string line = "\nstation station" + std::to_string(k) +
                             ": 50 parts, 50 passed, 0 failed, 0 interrupted, 0 reserved\n";
    EXPECT_NE(report.find(line), std::string::npos) << report;
  }
}

TEST_F(CliLineTest, TheServerGoneForThreeSecondsLosesNoOutcomeAndGivesNoNumberTwice) {
  // Slow replies: a part takes long enough for the server to go while it runs.
  std::vector<std::unique_ptr<Station>> stations = Line({.delay_ms = kSlowReplyMs});
  ASSERT_EQ(std::get<0>(stations[0]->Run("db init '" + url + "'")), 0);
  struct Tally {
    std::atomic<int> rounds = 0;
    std::multiset<std::string> refusals;
    std::string err, out;
  };
  std::map<const Station*, Tally> tallies;
  for (const auto& station : stations) tallies[station.get()];
  std::thread outage([this, &tallies] {
    for (auto& [_, tally] : tallies) {
      while (tally.rounds < kRoundsBeforeOutage) std::this_thread::sleep_for(10ms);
    }
    // In the middle of parts, so that their outcomes have to wait in a journal.
    while (std::stoi(server.Sql("SELECT COUNT(*) FROM parts WHERE state = 'reserved'")) < 2) {
      std::this_thread::sleep_for(5ms);
    }
    server.Stop();
    std::this_thread::sleep_for(kOutage);
    server.Start();
  });
  // Refused at the start, touching nothing: while the server is away, but also while it shuts
  // down or starts up, with libpq's reason.
  const std::string refusal = "production record " + url + ": ";
  AllAtOnce(stations, [this, &tallies, &refusal](Station& station) {
    Tally& tally = tallies.at(&station);
    const auto [status, err, out] = station.Run(Program(station));
    tally.err += err;
    if (const std::size_t at = err.rfind(refusal); status == 2 && at != std::string::npos) {
      const std::size_t from = at + refusal.size();
      tally.refusals.insert(err.substr(from, err.find_first_of(";(\n", from) - from));
      std::this_thread::sleep_for(kRetryAfter);
      return false;
    }
    EXPECT_TRUE(status == 0 || status == 1) << station.name << " exit " << status << ": " << err;
    tally.out += out;
    ++tally.rounds;
    return true;
  });
  outage.join();

  EXPECT_EQ(server.Sql("SELECT serial FROM parts WHERE rework = 0 GROUP BY serial "
                       "HAVING COUNT(*) > 1"),
            "");
  EXPECT_EQ(server.Sql("SELECT COUNT(*) FROM parts WHERE state = 'reserved'"), "0");
  std::set<std::string> rows;
  const std::string all = server.Sql("SELECT port || ' ' || serial || ' ' || state FROM parts");
  for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
    end = std::min(all.find('\n', at), all.size());
    rows.insert(all.substr(at, end - at));
  }
  const std::regex shown("(/dev/pts/[0-9]+) +[^ ]+ +([0-9]+) +(PASS|FAIL)");
  std::multiset<std::string> refusals;
  int journalled = 0;
  for (const auto& [station, tally] : tallies) {
    for (std::sregex_iterator part(tally.out.begin(), tally.out.end(), shown), end; part != end;
         ++part) {
      const std::string row = (*part)[1].str() + " " + (*part)[2].str() +
                              ((*part)[3] == "PASS" ? " passed" : " failed");
      EXPECT_TRUE(rows.contains(row))
          << station->name << " showed " << row << "; the record holds "
          << server.Sql("SELECT * FROM parts WHERE serial = '" + (*part)[2].str() + "'");
    }
    EXPECT_EQ(station->Waiting(), "0\n") << station->name;
    EXPECT_TRUE(tally.err.find("the server cannot be reached") != std::string::npos ||
                tally.err.find("no server answers at") != std::string::npos)
        << station->name << ": " << tally.err;
    refusals.insert(tally.refusals.begin(), tally.refusals.end());
    const std::regex sent("([0-9]+) outcomes? kept in the journal");
    for (std::sregex_iterator said(tally.err.begin(), tally.err.end(), sent), end; said != end;
         ++said) {
      journalled += std::stoi((*said)[1].str());
    }
  }
  EXPECT_GE(journalled, 1);
  std::cout << "[ line     ] " << journalled << " outcomes went through a journal; "
            << refusals.size() << " runs refused at the start:\n";
  for (auto reason = refusals.begin(); reason != refusals.end();
       reason = refusals.upper_bound(*reason)) {
    std::cout << "[ line     ]   " << refusals.count(*reason) << " x " << *reason << "\n";
  }
}

TEST_F(CliLineTest, AStationKilledMidPartHasItsReservedNumbersMarkedInterruptedNeverGivenAgain) {
  Station station("bench");
  // 32 KB at the default pace: a part takes seconds.
  WriteWholeFile(station.dir.File("big.txt"), testing::ImageText(testing::Pattern()));
  ASSERT_EQ(std::get<0>(station.Run("db init '" + url + "'")), 0);
  const auto kill_mid_part = [&] {
    station.Signalled(Program(station, "big.txt"), SIGKILL, [this] {
      return server.Sql("SELECT COUNT(*) FROM parts WHERE state = 'reserved'") == "2";
    });
  };
  kill_mid_part();
  ASSERT_EQ(server.Sql(kRows), "100000|reserved\n100001|reserved");
  EXPECT_EQ(std::get<0>(station.Run(Program(station, "big.txt") + " --pace reply")), 0);
  EXPECT_EQ(ReadWholeFile(station.dir.File("err")), std::string(kInterrupted) + "\n");
  EXPECT_EQ(server.Sql(kRows),
            "100000|interrupted\n100001|interrupted\n100002|passed\n100003|passed");

  kill_mid_part();
  EXPECT_EQ(station.Run("db recover '" + url + "' --station bench"),
            Result(0, "", "station bench: " + std::string(kInterrupted) + "\n"));
  EXPECT_EQ(server.Sql(kRows),
            "100000|interrupted\n100001|interrupted\n100002|passed\n100003|passed\n"
            "100004|interrupted\n100005|interrupted");
}

// Each refused before an adapter hears a byte.
TEST_F(CliLineTest, ARecordThatCannotBeUsedIsRefusedWithItsReasonAndNothingSent) {
  Station station("bench");
  testing::TempDir empty;
  server.Sql("CREATE DATABASE fresh", "postgres");
  const std::string fresh = server.Url("fresh"), nodb = server.Url("nodb"),
                    no_socket = "postgresql://tessimor@/line?host=" + empty.path();
  const struct {
    std::string db, err, wrapper = "";
  } cases[] = {
      {url,
       "production record " + url +
           ": the server refused the password of user tessimor (taken from PGPASSFILE or "
           "~/.pgpass)\n",
       "env PGPASSFILE=" + server.WrongPassFile() + " "},
      {nodb, "production record " + nodb + ": the server has no database nodb\n"},
      {"postgresql://tessimor@127.0.0.1:1/line",
       "production record postgresql://tessimor@127.0.0.1:1/line: no server answers at 127.0.0.1 "
       "port 1 (connection refused); is it running?\n"},
      {no_socket, "production record " + no_socket + ": no server answers at " + empty.path() +
                      " (no socket there); is it running?\n"},
      {fresh, "production record " + fresh +
                  ": the database holds no production record yet; make one with "
                  "tessimor-eeprom-cli db init " +
                  fresh + "\n"},
      {"postgresql://tessimor:line-secret@127.0.0.1:1/line",
       "production record postgresql://tessimor:line-secret@127.0.0.1:1/line: holds a password; "
       "give it in PGPASSFILE or ~/.pgpass, never on the command line\n"},
  };
  for (const auto& c : cases) {
    Gang gang(1);
    EXPECT_EQ(
        station.Run("program golden.txt" + kNumbering + Db(c.db) + gang.Ports(), "", c.wrapper),
        Result(2, c.err, ""))
        << c.db;
    std::this_thread::sleep_for(50ms);  // for bytes sent late
    EXPECT_EQ(gang.Received(0), "") << c.db;
  }
  const std::string tables =
      "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = "
      "'public' ORDER BY 1, 2";
  EXPECT_EQ(server.Sql(tables, "fresh"), "");

  EXPECT_EQ(station.Run("db init '" + url + "'"),
            Result(0, "", url + ": made the production record (version 2).\n"));
  const std::string made = server.Sql("SELECT * FROM record_schema") + server.Sql(tables);
  EXPECT_EQ(server.Sql("SELECT * FROM record_schema"), "2");
  EXPECT_EQ(
      station.Run("db init '" + url + "'"),
      Result(0, "", url + ": the production record is up to date (version 2); nothing changed.\n"));
  EXPECT_EQ(server.Sql("SELECT * FROM record_schema") + server.Sql(tables), made);

  server.Sql("UPDATE record_schema SET version = 3");
  EXPECT_EQ(station.Run("db init '" + url + "'"),
            Result(1,
                   "production record " + url +
                       ": made by a newer program (record version 3; this one knows up to 2)\n",
                   ""));
}

}  // namespace
}  // namespace tessimor
