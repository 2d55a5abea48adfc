#include "production/record_location.h"

#include <gtest/gtest.h>

namespace tessimor::production {
namespace {

TEST(RecordLocationTest, AServersUrlInItsPartsAPathAsItIsAndRefusals) {
  const struct {
    const char* text;
    bool server;
    const char* user;
    const char* host;
    const char* port;
    const char* database;
    const char* error;
  } cases[] = {
      {"tessimor-production.db", false, "", "", "", "", ""},
      {"line/postgresql.db", false, "", "", "", "", ""},
      {"postgresql://line@dbhost:5433/line", true, "line", "dbhost", "5433", "line", ""},
      {"postgres://dbhost/line", true, "", "dbhost", "", "line", ""},
      {"postgresql://line@/line?host=/run/pg%20sock", true, "line", "/run/pg sock", "", "line", ""},
      {"postgresql://line@/line?host=%2Ftmp&port=6000", true, "line", "/tmp", "6000", "line", ""},
      {"postgresql://me@[::1]:5432/db", true, "me", "::1", "5432", "db", ""},
      {"postgresql://line:secret@dbhost/line", false, "", "", "", "",
       "production record postgresql://line:secret@dbhost/line: holds a password; give it in "
       "PGPASSFILE or ~/.pgpass, never on the command line"},
      {"postgresql://line@dbhost/line?password=secret", false, "", "", "", "",
       "production record postgresql://line@dbhost/line?password=secret: holds a password; give it "
       "in PGPASSFILE or ~/.pgpass, never on the command line"},
      {"postgresql://line@dbhost", false, "", "", "", "",
       "production record postgresql://line@dbhost: names no database "
       "(postgresql://host/dbname)"},
      {"postgresql://dbhost:54x/line", false, "", "", "", "",
       "production record postgresql://dbhost:54x/line: has a port that is not a number: 54x"},
      {"postgresql://dbhost/line?sslmode=require", false, "", "", "", "",
       "production record postgresql://dbhost/line?sslmode=require: has a parameter this program "
       "does not take: sslmode"},
      {"postgresql://dbhost/li%2", false, "", "", "", "",
       "production record postgresql://dbhost/li%2: has a '%' not followed by two hex digits"},
  };
  for (const auto& c : cases) {
    const Checked<RecordLocation> parsed = ParseRecordLocation(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
    if (!parsed.value) continue;
    EXPECT_EQ(parsed.value->text, c.text);
    ASSERT_EQ(parsed.value->server.has_value(), c.server) << c.text;
    if (!c.server) continue;
    const ServerAddress& server = *parsed.value->server;
    EXPECT_EQ(server.user, c.user) << c.text;
    EXPECT_EQ(server.host, c.host) << c.text;
    EXPECT_EQ(server.port, c.port) << c.text;
    EXPECT_EQ(server.database, c.database) << c.text;
  }
}

}  // namespace
}  // namespace tessimor::production
