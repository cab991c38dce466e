// The central database's address: what reaches the driver, what is refused and how it is told,
// and what is shown of it. No server is needed.
#include <gtest/gtest.h>

#include <QStringList>

#include "records/records_url.h"

namespace vexlon::records {
namespace {

// One address the parser must accept, and what it must yield.
struct Accepted {
    const char* text;
    const char* printed;  // host, port, database and user
    QStringList options;  // among what the driver is given beside them, with shipping
    const char* notice;   // part of the TLS notice; empty: none
};

// Time-outs are worked through in the cases: connect_timeout=60 is cut to 10, connect_timeout=0
// becomes the default 3, and an address without one also gets 3. A user's options value keeps its
// text, with statement_timeout appended after it.
TEST(RecordsUrl, EveryKeywordReachesTheDriverWithBoundedTimeOuts) {
    const std::vector<Accepted> cases = {
        {"postgresql://line3@db.plant:6543/production?sslmode=verify-full&sslrootcert=/etc/ca.pem"
         "&application_name=line%203",
         "postgresql://line3@db.plant:6543/production",
         {"sslmode='verify-full'", "sslrootcert='/etc/ca.pem'", "application_name='line 3'",
          "connect_timeout='3'", "keepalives='1'", "keepalives_idle='10'",
          "options='-c statement_timeout=60000'"},
         ""},
        {"postgres:///records?host=%2Frun%2Fpostgresql&user=u&port=5433",
         "postgresql://u@/run/postgresql:5433/records",
         {"connect_timeout='3'"},
         ""},
        // A time-out of the address is kept within what a stop may wait; none is no exception.
        {"postgresql://db/x?user=u&sslmode=require&connect_timeout=60&keepalives_idle=30",
         "postgresql://u@db:5432/x",
         {"sslmode='require'", "connect_timeout='10'", "keepalives_idle='30'"},
         "sslmode=require checks no certificate"},
        {"postgresql://db/x?connect_timeout=0&sslmode=verify-ca&options=-c%20search_path%3Da",
         "postgresql://db:5432/x",
         {"connect_timeout='3'", "options='-c search_path=a -c statement_timeout=60000'"},
         "sslmode=verify-ca does not check that the certificate is the host's"},
        {"postgresql://db/x?sslmode=prefer&sslrootcert=it's",
         "postgresql://db:5432/x",
         {"sslrootcert='it\\'s'"},
         "is not verified TLS"},
        {"postgresql://10.0.0.5/x", "postgresql://10.0.0.5:5432/x", {}, "is not verified TLS"},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        RecordsUrl url;
        QString error;
        // A refused address ends the whole test here, with the parser's reason shown.
        ASSERT_TRUE(ParseRecordsUrl(c.text, url, &error)) << error.toStdString();
        EXPECT_EQ(PrintableUrl(url).toStdString(), c.printed);
        // The options come joined by ';', which is why an options value holding ';' is refused in
        // the test below. Passing true asks for the shipping connection.
        const QStringList options = ConnectOptions(url, true).split(';');
        for (const QString& o : c.options)
            EXPECT_TRUE(options.contains(o))
                << o.toStdString() << " not in " << options.join(';').toStdString();
        // Exactly one connect_timeout whatever the address held, so the default and a capped value
        // never appear side by side.
        EXPECT_EQ(options.filter("connect_timeout=").size(), 1);
        const QString notice = TlsNotice(url);
        // An empty notice field means the address must produce no notice at all.
        if (*c.notice) {
            EXPECT_TRUE(notice.contains(c.notice)) << notice.toStdString();
            // The notice also names the address in its printed form.
            EXPECT_TRUE(notice.contains(c.printed)) << notice.toStdString();
        } else {
            // Verified modes give no notice, and so does the case whose host is a socket folder
            // and names no sslmode.
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        }
    }
    // Only the shipping connection bounds its statements on the server.
    RecordsUrl url;
    QString error;
    // Parses a separate address so that the check below concerns the non-shipping options alone.
    ASSERT_TRUE(ParseRecordsUrl("postgresql://db/x", url, &error));
    EXPECT_FALSE(ConnectOptions(url, false).contains("statement_timeout"));
}

// Each refusal must carry its reason yet never repeat the refused value.
TEST(RecordsUrl, APasswordOrAnythingElseTheDriverWouldNotTakeIsRefusedWithoutEchoingIt) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"postgresql://u:s3cret@db/x", "put it in ~/.pgpass, or in the file PGPASSFILE names"},
        {"postgresql://u:@db/x", "must not carry a password"},
        {"postgresql://db/x?user=u&password=s3cret", "must not carry a password"},
        {"postgresql://db/x?sslpassword=s3cret", "must not carry a password"},
        {"mysql://u:s3cret@db/x", "not a PostgreSQL one"},
        {"postgresql://u:s3cret@db:99999/x", "not a URL"},
        {"postgresql://db/x?sslmod=s3cret", "sslmod is not a connection keyword"},
        {"postgresql://db/x?options=s3cret;x", "must not hold a ';'"},
        {"postgresql://db/x?port=s3cret", "port takes a number"},
        {"postgresql://u@db/", "names no database"},
        {"postgresql:///x?user=s3cret", "names no host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RecordsUrl url;
        QString error;
        // EXPECT rather than ASSERT, so every case is checked even after one fails.
        EXPECT_FALSE(ParseRecordsUrl(c.text, url, &error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        // The token sits in a password, a user, a port, a keyword's value and an options value, so
        // any echo of the address would show up here.
        EXPECT_FALSE(error.contains("s3cret")) << error.toStdString();
    }
}

}  // namespace
}  // namespace vexlon::records
