#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <thread>

#include "sim/pty_server.h"
#include "tests/cli/cli_runner.h"
#include "tests/kit/expected.h"
#include "tests/kit/files.h"
#include "tests/kit/pg/pg_server.h"

// The real program's production commands against simulated adapters on pseudo-terminals: a
// station alone on an SQLite record, and a line of them sharing a real PostgreSQL server.
namespace tessimor {
namespace {

using testing::kAsNobody, testing::PgServer, testing::ReadWholeFile, testing::Result,
    testing::Shell, testing::WriteWholeFile;
using namespace std::chrono_literals;

// Gaps for the serial number at 0x0010 and its CRC-16 at 0x001C, and two bytes far off.
constexpr char kGolden[] =
    "0000:000102030405060708090A0B0C0D0E0F\r\n0010:0000000010111213141516170000\r\n0200:CAFE\r\n";
constexpr char kGoldenSha256[] = "e0c222fd95f9db073a19879ccd820931c34919898438ed0614ce903998a030d3";
const std::string kNumbering =
    " --serial 0x0010:u32le --serial-start 100000 --crc 0x001C:crc16:0x0000-0x001C";
const std::string kProgram = "program golden.txt" + kNumbering;
const std::string kHeader = "PORT USB SERIAL SERIAL RESULT SECONDS\n";
const std::string kCsvHeader =
    "part,series,run,host,index,serial,state,rework,port,usb_serial,started,ended,seconds,crc32,"
    "error,station\r\n";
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
const std::string kReserved = "SELECT COUNT(*) FROM parts WHERE state = 'reserved'";

// An erased memory holding kGolden with `serial` (u32le) and `crc` (big-endian) in its gaps.
std::string PartMemory(std::uint32_t serial, unsigned crc) {
  std::string memory(32768, '\xFF');
  for (int i = 0; i < 16; ++i) memory[i] = static_cast<char>(i);
  for (int i = 0; i < 8; ++i) memory[0x14 + i] = static_cast<char>(0x10 + i);
  for (int i = 0; i < 4; ++i) memory[0x10 + i] = static_cast<char>(serial >> 8 * i);
  memory[0x1C] = static_cast<char>(crc >> 8);
  memory[0x1D] = static_cast<char>(crc);
  return memory.replace(0x200, 2, "\xCA\xFE");
}

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF), written here apart from the program's.
unsigned Crc16(const std::string& bytes) {
  unsigned crc = 0xFFFF;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1) & 0xFFFF;
  }
  return crc;
}

// Erased adapters, each served on a pty of its own; the first ones with `faults`.
class Gang {
 public:
  explicit Gang(std::size_t count, const std::vector<PtyFaults>& faults = {}) {
    for (std::size_t i = 0; i < count; ++i) {
      adapters_.push_back(std::make_unique<AdapterSimulator>());
      servers_.push_back(std::make_unique<PtyServer>(*adapters_.back(),
                                                     i < faults.size() ? faults[i] : PtyFaults{}));
      EXPECT_TRUE(servers_.back()->Start(/*hold_slave=*/true));
      ports_ += " --port " + servers_.back()->SlavePath();
    }
  }
  const std::string& Ports() const { return ports_; }
  std::string Port(std::size_t i) const { return servers_[i]->SlavePath(); }
  std::string Memory(std::size_t i) const {
    return std::string(adapters_[i]->memory().begin(), adapters_[i]->memory().end());
  }
  std::string Received(std::size_t i) const { return servers_[i]->Received(); }

 private:
  std::vector<std::unique_ptr<AdapterSimulator>> adapters_;  // outlive their servers
  std::vector<std::unique_ptr<PtyServer>> servers_;
  std::string ports_;
};

// Times, hosts and pty numbers differ from run to run; the table's columns with them.
std::string Tidy(const std::string& original) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // A station is named by its host unless told otherwise.
  std::string text = std::regex_replace(
      original, std::regex("\\b" + std::regex_replace(host, std::regex("\\."), "\\.") + "\\b"),
      "H");
  for (const auto& [pattern, by] : {std::pair{"/dev/pts/[0-9]+", "pty"},
                                    {"[0-9]{4}-[0-9-]+T[0-9:.]+Z", "T"},
                                    {",[0-9]+\\.[0-9]{3},", ",S,"},
                                    {"(^|\n)([0-9]+,[0-9]+,[0-9]+,)[^,]*", "$1$2H"},
                                    {"  +", " "},
                                    {" [0-9]+\\.[0-9]\n", " S\n"},
                                    {"\nUsage:[\\s\\S]*", ""}}) {
    text = std::regex_replace(text, std::regex(pattern), by);
  }
  return text;
}

// The program in a folder with kGolden as golden.txt.
class Station : public testing::Cli {
 public:
  explicit Station(std::function<std::string(const std::string&)> tidy = Tidy)
      : Cli(std::move(tidy)) {
    WriteWholeFile(dir.File("golden.txt"), kGolden);
  }
  // What sqlite3, a reader apart from the program, finds in `db`.
  std::string Sql(const std::string& query, const std::string& db = "rec.db") const {
    Shell("cd " + dir.path() + " && sqlite3 " + db + " \"" + query + "\" >sql 2>&1");
    return ReadWholeFile(dir.File("sql"));
  }
  // 0 too before a run made the record, which sqlite3 must not make first.
  int Count(const std::string& query) const {
    const std::string text = dir.Names().contains("rec.db") ? Sql(query) : "";
    return std::isdigit(static_cast<unsigned char>(text[0])) ? std::stoi(text) : 0;
  }
};

TEST(CliProgramTest, FourAdaptersHoldTheImageWithTheirOwnNumberAndCrcAndAReworkKeepsItsNumber) {
  Station station;
  Gang gang(4), erased(1);
  const std::string args = kProgram + " --db rec.db --pace reply";
  EXPECT_EQ(station.Run(args + gang.Ports()),
            Result(0, "",
                   kHeader + "pty - 100000 PASS S\npty - 100001 PASS S\npty - 100002 PASS S\n"
                             "pty - 100003 PASS S\n"));
  // Each record within one 16-byte line, then only the lines written read back.
  const std::string write =
      "!$0000\rW000102030405060708090A0B0C0D0E0F\r"
      "$0010\rWA186010010111213141516173A76\r$0200\rWCAFE\r";
  const std::string wire = gang.Received(1);
  EXPECT_EQ(wire.substr(0, write.size()), write);
  EXPECT_EQ(wire.substr(write.size()), "!$0000\rR\rR\r$0200\rR\r");
  EXPECT_EQ(station.Run(args + " --keep-existing --port " + gang.Port(0) + erased.Ports()),
            Result(0, "", kHeader + "pty - 100000 PASS (rework) S\npty - 100004 PASS S\n"));
  // The CRC-16/CCITT-FALSE of 0x0000-0x001B (python3, by hand).
  const std::pair<std::string, unsigned> parts[] = {{gang.Memory(0), 0x3903},
                                                    {gang.Memory(1), 0x3A76},
                                                    {gang.Memory(2), 0x3FE9},
                                                    {gang.Memory(3), 0x3C9C},
                                                    {erased.Memory(0), 0x34D7}};
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(parts[i].first == PartMemory(100000 + i, parts[i].second)) << i;
  }
  EXPECT_EQ(station.Run("report --db rec.db"),
            Result(0, "",
                   "parts: 6\npassed: 6\nfailed: 0\ninterrupted: 0\nreserved: 0\nreworks: 1\n"
                   "first number: 100000\nlast number: 100004\nparts per hour: S\n"
                   "station H: 6 parts, 6 passed, 0 failed, 0 interrupted, 0 reserved\n"));
}

TEST(CliProgramTest, AMutedAdapterFailsAloneAndItsNumberIsVoidedOrGivenAgainAsAsked) {
  Station station;
  const std::string timeout = "Time out waiting for reply.";
  for (const std::string policy : {"void", "reuse"}) {
    const std::string args =
        kProgram + " --pace reply --on-fail " + policy + " --db rec-" + policy + ".db";
    Gang gang(4, {{}, {.mute_after = 1}});  // answers the first line written, no more
    EXPECT_EQ(station.Run(args + gang.Ports()),
              Result(1, "",
                     kHeader +
                         "pty - 100000 PASS S\npty - 100001 FAIL S\npty - 100002 PASS S\n"
                         "pty - 100003 PASS S\npty: " +
                         timeout + "\n"))
        << policy;
    Gang next(2);
    const bool reuse = policy == "reuse";
    EXPECT_EQ(station.Run(args + next.Ports()),
              Result(0, "",
                     kHeader + (reuse ? "pty - 100001 PASS S\npty - 100004 PASS S\n"
                                      : "pty - 100004 PASS S\npty - 100005 PASS S\n")))
        << policy;
    // The crc32 column: zlib's CRC-32 of the 32 bytes written, in address order.
    EXPECT_EQ(station.Run("report --csv - --db rec-" + policy + ".db"),
              Result(0, "",
                     kCsvHeader +
                         "1,1,1,H,0,100000,passed,0,pty,,T,T,S,C8D18D99,,H\r\n"
                         "2,1,1,H,1,100001,failed,0,pty,,T,T,S,2636195D," +
                         timeout +
                         ",H\r\n"
                         "3,1,1,H,2,100002,passed,0,pty,,T,T,S,CE6FA250,,H\r\n"
                         "4,1,1,H,3,100003,passed,0,pty,,T,T,S,20883694,,H\r\n" +
                         (reuse ? "5,1,2,H,1,100001,passed,0,pty,,T,T,S,2636195D,,H\r\n"
                                  "6,1,2,H,4,100004,passed,0,pty,,T,T,S,640A842F,,H\r\n"
                                : "5,1,2,H,4,100004,passed,0,pty,,T,T,S,640A842F,,H\r\n"
                                  "6,1,2,H,5,100005,passed,0,pty,,T,T,S,8AED10EB,,H\r\n")))
        << policy;
  }
}

// At the default pace; a run killed mid-part leaves its number reserved until the next run.
TEST(CliProgramTest, RunsKilledAtRandomLeaveNoNumberTwiceAndAnIntactRecordAndImage) {
  Station station;
  const std::string big = testing::ImageText(testing::Pattern()).substr(0, 128 * 39);
  WriteWholeFile(station.dir.File("big.txt"), big);
  const std::string args = "program big.txt" + kNumbering + " --db rec.db",
                    runs = "SELECT COUNT(*) FROM runs";
  const auto said = [](int marked) {
    return marked == 0 ? std::string()
                       : std::to_string(marked) + (marked == 1 ? " part" : " parts") +
                             " of a run that ended without finishing marked interrupted; their "
                             "numbers are not handed out again.\n";
  };
  Gang gang(2);  // held open: what a killed run left half said awaits the next run
  std::mt19937 random(7);
  int kills_mid_part = 0;
  for (int run = 0; run < 5; ++run) {
    const int marked = station.Count(kReserved), runs_before = station.Count(runs);
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(std::uniform_int_distribution(50, 1500)(random));
    const std::string err = std::get<1>(station.Signalled(args + gang.Ports(), SIGKILL, [until] {
      return std::chrono::steady_clock::now() >= until;
    }));
    // A run that got as far as its own row marked every earlier one's, and said so.
    if (station.Count(runs) > runs_before) {
      EXPECT_EQ(station.Sql(kReserved + " AND run_id < (SELECT MAX(id) FROM runs)"), "0\n") << run;
      EXPECT_EQ(err, said(marked)) << run;
    }
    kills_mid_part += station.Count(kReserved) > 0;
  }
  const int marked = station.Count(kReserved), parts = station.Count("SELECT COUNT(*) FROM parts");
  EXPECT_EQ(station.Run(args + gang.Ports()),
            Result(0, said(marked),
                   kHeader + "pty - " + std::to_string(100000 + parts) + " PASS S\npty - " +
                       std::to_string(100001 + parts) + " PASS S\n"));
  EXPECT_GT(kills_mid_part, 0);
  EXPECT_EQ(station.Sql(kReserved), "0\n");
  EXPECT_EQ(station.Sql("SELECT serial FROM parts GROUP BY serial HAVING COUNT(*) > 1"), "");
  EXPECT_EQ(station.Sql("PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(ReadWholeFile(station.dir.File("big.txt")), big);
}

// Each refused before an adapter hears a byte, and before the record is made.
TEST(CliProgramTest, RefusalsSayWhyAndSendNothing) {
  Station station;
  WriteWholeFile(station.dir.File("two.txt"), "100\n101\n");
  WriteWholeFile(station.dir.File("other.txt"), std::string(kGolden).replace(5, 2, "FF"));
  std::mt19937 random(5);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  WriteWholeFile(station.dir.File("bad.db"), noise);
  ASSERT_EQ(Shell("cd " + station.dir.path() +
                  " && mkdir locked && chmod 555 locked && touch ro.db && chmod 444 ro.db"),
            0);
  const std::string from_file =
      "program golden.txt --serial 0x0010:u32le --crc 0x001C:crc16:0x0000-0x001C --pace reply";
  {
    Gang gang(2);  // the series of rec.db, and two.txt used up in used.db
    ASSERT_EQ(std::get<0>(station.Run(kProgram + " --pace reply --db rec.db" + gang.Ports())), 0);
    ASSERT_EQ(
        std::get<0>(station.Run(from_file + " --serials two.txt --db used.db" + gang.Ports())), 0);
  }
  const std::string plain = "program golden.txt --serial-start 1 --db new.db --serial ";
  // The field's refusals are the production library's own, tested there: one stands for them.
  const struct {
    std::string args, err, wrapper = "";
  } cases[] = {
      {plain + "0x7FFE:u32le",
       "The serial number at 0x7FFE (4 bytes) runs past the EEPROM's last address, 0x7FFF.\n"},
      // Known once the record is read, still before any adapter is touched.
      {from_file + " --serials two.txt --db used.db",
       "Every number of two.txt has been handed out: the serials file is used up.\n"},
      {kProgram + " --db ro.db", "production record ro.db: permission denied\n", kAsNobody},
      {kProgram + " --db locked/rec.db",
       "production record locked/rec.db: its folder cannot be written: permission denied\n",
       kAsNobody},
      {kProgram + " --db bad.db", "production record bad.db: not a database\n"},
      {"program other.txt" + kNumbering + " --db rec.db",
       "series 1 of the record has another image; only a new series can change it\n"},
  };
  for (const auto& c : cases) {
    Gang gang(1);
    EXPECT_EQ(station.Run(c.args + gang.Ports(), "", c.wrapper), Result(2, c.err, "")) << c.args;
    std::this_thread::sleep_for(50ms);  // for bytes sent late
    EXPECT_EQ(gang.Received(0).substr(0, 40), "") << c.args;
  }
  EXPECT_EQ(ReadWholeFile(station.dir.File("bad.db")), noise);
  EXPECT_FALSE(station.dir.Names().contains("new.db"));
  // A new series for the other image, numbered past every number the record holds.
  Gang gang(1);
  EXPECT_EQ(station.Run("program other.txt" + kNumbering +
                        " --new-series --pace reply --db rec.db" + gang.Ports()),
            Result(0, "", kHeader + "pty - 100002 PASS S\n"));
  // Only a device that is not there: no adapter, as for the other commands.
  EXPECT_EQ(std::get<0>(station.Run(kProgram + " --db none.db --port " + station.dir.File("none"))),
            3);
}

TEST(CliProgramTest, ARecipeCarriesTheSetUpTheCommandLineWinsAndAChangedImageIsRefused) {
  Station station;
  ASSERT_EQ(Shell("mkdir " + station.dir.File("line")), 0);
  EXPECT_EQ(station.Run(kProgram + " --db rec.db --save-recipe line/line.json"),
            Result(0, "Recipe saved to line/line.json; no adapter or record was touched.\n", ""));
  EXPECT_FALSE(station.dir.Names().contains("rec.db"));
  // Paths from the recipe's folder; the hash is sha256sum's of kGolden.
  EXPECT_EQ(ReadWholeFile(station.dir.File("line/line.json")),
            "{\n    \"crc\": [\n        \"0x001C:crc16:0x0000-0x001C\"\n    ],\n"
            "    \"db\": \"../rec.db\",\n    \"image\": \"../golden.txt\",\n"
            "    \"image-sha256\": \"" +
                std::string(kGoldenSha256) +
                "\",\n    \"keep-existing\": false,\n    \"serial\": \"0x0010:u32le\",\n"
                "    \"serial-start\": \"100000\",\n    \"tessimor-recipe\": 1\n}\n");
  WriteWholeFile(station.dir.File("newer.json"), "{\"tessimor-recipe\": 2}");
  WriteWholeFile(station.dir.File("typo.json"), "{\"tessimor-recipe\": 1, \"serial_start\": 5}");
  const std::pair<std::string, Result> cases[] = {
      {"program --recipe line/line.json --pace reply",
       Result(0, "", kHeader + "pty - 100000 PASS S\n")},
      // Given beside it, a first number and a record win.
      {"program --recipe line/line.json --pace reply --serial-start 500 --db other.db",
       Result(0, "", kHeader + "pty - 500 PASS S\n")},
      {"program --recipe newer.json",
       Result(2, "Recipe newer.json: made by a newer program (format 2; this one reads 1).\n", "")},
      {"program --recipe typo.json",
       Result(2, "Recipe typo.json: unknown key \"serial_start\".\n", "")},
      {"program --recipe none.json", Result(2, "Recipe none.json: no such file.\n", "")},
  };
  for (const auto& [args, result] : cases) {
    Gang gang(1);
    EXPECT_EQ(station.Run(args + gang.Ports()), result) << args;
  }
  EXPECT_EQ(station.Sql("SELECT serial, state FROM parts"), "100000|passed\n");
  WriteWholeFile(station.dir.File("golden.txt"), std::string(kGolden).replace(15, 4, "FFFF"));
  Gang gang(1);
  EXPECT_EQ(station.Run("program --recipe line/line.json" + gang.Ports()),
            Result(2,
                   "golden.txt has changed since the recipe was saved: its SHA-256 was " +
                       std::string(kGoldenSha256) +
                       ", now 5ccea097ece2e07daa304a3facf94d5c5254ab7ef2fefc1dbf345b65c2b0338b.\n",
                   ""));
  EXPECT_EQ(gang.Received(0), "");
}

// A station of the line: a folder of its own (so a journal of its own), a name, two adapters.
struct LineStation : Station {
  explicit LineStation(std::string station_name, const PtyFaults& faults = {})
      : Station([](const std::string& text) { return text; }),
        name(std::move(station_name)),
        gang(2, {faults, faults}) {}
  const std::string name;
  Gang gang;
};

class CliLineTest : public ::testing::Test {
 protected:
  CliLineTest() { setenv("PGPASSFILE", server.PassFile().c_str(), /*overwrite=*/1); }

  std::string Db(const std::string& db) const { return " --db '" + db + "'"; }
  std::string Program(const LineStation& station, const std::string& image = "golden.txt") const {
    return "program " + image + kNumbering + Db(url) + " --station " + station.name +
           station.gang.Ports();
  }
  // kStations stations on a record made for them, all at once, each running `round` until
  // kRounds of them counted.
  std::vector<std::unique_ptr<LineStation>> AllAtOnce(
      const PtyFaults& faults, const std::function<bool(LineStation&)>& round) const {
    std::vector<std::unique_ptr<LineStation>> stations;
    for (int k = 1; k <= kStations; ++k) {
      stations.push_back(std::make_unique<LineStation>("station" + std::to_string(k), faults));
    }
    EXPECT_EQ(std::get<0>(stations[0]->Run("db init '" + url + "'")), 0);
    std::vector<std::thread> threads;
    for (auto& station : stations) {
      threads.emplace_back([&round, &station] {
        for (int rounds = 0; rounds < kRounds;) rounds += round(*station);
      });
    }
    for (std::thread& thread : threads) thread.join();
    return stations;
  }

  PgServer server;
  const std::string url = server.Url();
};

TEST_F(CliLineTest, FourStationsAtOnceNeverShareANumberAndEachAdapterHoldsItsLastPart) {
  const auto stations = AllAtOnce({}, [this](LineStation& station) {
    const auto [status, err, out] = station.Run(Program(station));
    EXPECT_EQ(status, 0) << station.name << ": " << err;
    return true;
  });
  EXPECT_EQ(server.Sql("SELECT COUNT(*), COUNT(DISTINCT serial) FROM parts"), "200|200");
  EXPECT_EQ(server.Sql("SELECT station, COUNT(*) FROM parts WHERE state = 'passed' "
                       "GROUP BY station ORDER BY station"),
            "station1|50\nstation2|50\nstation3|50\nstation4|50");
  const std::string report = std::get<2>(stations[0]->Run("report" + Db(url)));
  for (const auto& station : stations) {
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string last = server.Sql("SELECT serial FROM parts WHERE port = '" +
                                          station->gang.Port(i) + "' ORDER BY id DESC LIMIT 1");
      const std::string memory = PartMemory(std::stoul(last), 0);
      EXPECT_TRUE(station->gang.Memory(i) ==
                  PartMemory(std::stoul(last), Crc16(memory.substr(0, 0x1C))))
          << station->name << " adapter " << i << " last got " << last;
    }
    EXPECT_NE(report.find("\nstation " + station->name +
                          ": 50 parts, 50 passed, 0 failed, 0 interrupted, 0 reserved\n"),
              std::string::npos)
        << report;
  }
}

TEST_F(CliLineTest, TheServerGoneForThreeSecondsLosesNoOutcomeAndGivesNoNumberTwice) {
  struct Tally {
    std::atomic<int> rounds = 0;
    std::string err, out;
  };
  std::map<std::string, Tally> tallies;
  for (int k = 1; k <= kStations; ++k) tallies["station" + std::to_string(k)];
  std::thread outage([this, &tallies] {
    for (auto& [_, tally] : tallies) {
      while (tally.rounds < kRoundsBeforeOutage) std::this_thread::sleep_for(10ms);
    }
    // In the middle of parts, so that their outcomes have to wait in a journal.
    while (std::stoi(server.Sql(kReserved)) < 2) std::this_thread::sleep_for(5ms);
    server.Stop();
    std::this_thread::sleep_for(kOutage);
    server.Start();
  });
  // Slow replies: a part takes long enough for the server to go while it runs. Refused at the
  // start, touching nothing: while the server is away, but also while it shuts down or starts up.
  const auto stations = AllAtOnce({.delay_ms = kSlowReplyMs}, [&](LineStation& station) {
    Tally& tally = tallies.at(station.name);
    const auto [status, err, out] = station.Run(Program(station));
    tally.err += err;
    if (status == 2 && err.find("production record " + url + ": ") != std::string::npos) {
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
  EXPECT_EQ(server.Sql(kReserved), "0");
  const std::string rows =
      "\n" + server.Sql("SELECT port || ' ' || serial || ' ' || state FROM parts") + "\n";
  const std::regex shown("(/dev/pts/[0-9]+) +[^ ]+ +([0-9]+) +(PASS|FAIL)"),
      sent("([0-9]+) outcomes? kept in the journal");
  int journalled = 0;
  for (const auto& station : stations) {
    const Tally& tally = tallies.at(station->name);
    for (std::sregex_iterator part(tally.out.begin(), tally.out.end(), shown), end; part != end;
         ++part) {
      const std::string row = (*part)[1].str() + " " + (*part)[2].str() +
                              ((*part)[3] == "PASS" ? " passed" : " failed");
      EXPECT_NE(rows.find("\n" + row + "\n"), std::string::npos)
          << station->name << " showed " << row << "; the record holds "
          << server.Sql("SELECT * FROM parts WHERE serial = '" + (*part)[2].str() + "'");
    }
    EXPECT_EQ(station->Sql("SELECT COUNT(*) FROM outcomes", "tessimor-journal.db"), "0\n")
        << station->name;
    EXPECT_TRUE(tally.err.find("the server cannot be reached") != std::string::npos ||
                tally.err.find("no server answers at") != std::string::npos)
        << station->name << ": " << tally.err;
    for (std::sregex_iterator said(tally.err.begin(), tally.err.end(), sent), end; said != end;
         ++said) {
      journalled += std::stoi((*said)[1].str());
    }
  }
  EXPECT_GE(journalled, 1);
}

TEST_F(CliLineTest, AStationKilledMidPartHasItsReservedNumbersMarkedInterruptedNeverGivenAgain) {
  LineStation station("bench");
  // 32 KB at the default pace: a part takes seconds.
  WriteWholeFile(station.dir.File("big.txt"), testing::ImageText(testing::Pattern()));
  ASSERT_EQ(std::get<0>(station.Run("db init '" + url + "'")), 0);
  const auto kill_mid_part = [&] {
    station.Signalled(Program(station, "big.txt"), SIGKILL,
                      [this] { return server.Sql(kReserved) == "2"; });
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
  LineStation station("bench");
  testing::TempDir empty;
  server.Sql("CREATE DATABASE fresh", "postgres");
  const std::string fresh = server.Url("fresh"), nodb = server.Url("nodb"),
                    no_socket = "postgresql://tessimor@/line?host=" + empty.path(),
                    port_1 = "postgresql://tessimor@127.0.0.1:1/line";
  const struct {
    std::string db, err, wrapper = "";
  } cases[] = {
      {url, "the server refused the password of user tessimor (taken from PGPASSFILE or ~/.pgpass)",
       "env PGPASSFILE=" + server.WrongPassFile() + " "},
      {nodb, "the server has no database nodb"},
      {port_1, "no server answers at 127.0.0.1 port 1 (connection refused); is it running?"},
      {no_socket, "no server answers at " + empty.path() + " (no socket there); is it running?"},
      {fresh,
       "the database holds no production record yet; make one with tessimor-eeprom-cli db "
       "init " +
           fresh},
      {"postgresql://tessimor:line-secret@127.0.0.1:1/line",
       "holds a password; give it in PGPASSFILE or ~/.pgpass, never on the command line"},
  };
  for (const auto& c : cases) {
    Gang gang(1);
    EXPECT_EQ(
        station.Run("program golden.txt" + kNumbering + Db(c.db) + gang.Ports(), "", c.wrapper),
        Result(2, "production record " + c.db + ": " + c.err + "\n", ""))
        << c.db;
    std::this_thread::sleep_for(50ms);  // for bytes sent late
    EXPECT_EQ(gang.Received(0), "") << c.db;
  }
  const std::string tables =
      "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = "
      "'public' ORDER BY 1, 2";
  EXPECT_EQ(server.Sql(tables, "fresh"), "");

  const std::string init = "db init '" + url + "'";
  EXPECT_EQ(station.Run(init), Result(0, "", url + ": made the production record (version 2).\n"));
  const std::string made = server.Sql("SELECT * FROM record_schema") + server.Sql(tables);
  EXPECT_EQ(server.Sql("SELECT * FROM record_schema"), "2");
  EXPECT_EQ(
      station.Run(init),
      Result(0, "", url + ": the production record is up to date (version 2); nothing changed.\n"));
  EXPECT_EQ(server.Sql("SELECT * FROM record_schema") + server.Sql(tables), made);

  server.Sql("UPDATE record_schema SET version = 3");
  EXPECT_EQ(station.Run(init),
            Result(1,
                   "production record " + url +
                       ": made by a newer program (record version 3; this one knows up to 2)\n",
                   ""));
}

}  // namespace
}  // namespace tessimor
