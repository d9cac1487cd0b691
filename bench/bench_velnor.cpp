// Benchmarks: one whole exchange with TNMHTTP beside the same POST made with
// libcurl against the same in-process loopback server (the tests' own fake server,
// answering every request alike); the reply lines, the request address and an
// options load and save.
#include "settings/OptionsFile.h"
#include "support/FakeServer.h"
#include "update/ReplyLines.h"
#include "update/RequestAddress.h"
#include "update/TNMHTTP.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

namespace {

// With no Content-Length, an HTTP/1.0 body ends where the connection closes.
const QByteArray kReply =
    "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nDNS: bench.velnor.example\nIP:127.0.0.1\n";

// One server, built on the first call, answers both exchange benchmarks. The static `ready` is
// there for its initialiser, which applies the two settings once, before any caller gets the
// reference.
FakeServer& server() {
    static FakeServer s({FakeServer::answer(kReply)});
    static const bool ready = [] {
        s.setRecording(false);
        s.setRepeatingLast(true);
        return true;
    }();
    Q_UNUSED(ready);
    return s;
}

// The client object and the address are made outside the loop, so only the posts are timed. The
// check after the loop sees the last reply alone and costs the measurement nothing.
void exchangeVelnor(benchmark::State& state) {
    TNMHTTP http;
    http.Port = server().port();
    http.TimeOut = 5000;
    const QByteArray address = composeRequestAddress("127.0.0.1", "bench", "secret");
    for (auto _ : state) {
        http.Post(address, QByteArray());
        benchmark::DoNotOptimize(http.Body.size());
    }
    if (!http.Body.startsWith("DNS: bench"))
        state.SkipWithError("wrong reply");
}
BENCHMARK(exchangeVelnor)->Name("exchange/velnor")->MinTime(2.0);

// libcurl may hand over one reply in several pieces, so each is appended. Returning anything but
// the full byte count would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* body) {
    static_cast<QByteArray*>(body)->append(data, qsizetype(size * n));
    return size * n;
}

void exchangeCurl(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    // The composed address loses its first character, and the "/" after the port takes its place.
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(server().port()) + "/" +
                           composeRequestAddress("", "bench", "secret").mid(1);
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    // The "*" rules out a proxy for every host, so proxy variables in the environment cannot
    // divert the loopback request.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    for (auto _ : state) {
        // collect() only appends, so without this the replies of all rounds would pile up.
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK) {
            state.SkipWithError("curl failed");
            break;
        }
        benchmark::DoNotOptimize(body.size());
    }
    curl_easy_cleanup(curl);
    if (!body.startsWith("DNS: bench"))
        state.SkipWithError("wrong reply");
}
BENCHMARK(exchangeCurl)->Name("exchange/libcurl")->MinTime(2.0);

// The body is 255 bytes long: 135 for the DNS line (5 + 120 + 8 + 2), 115 for the IP line (3 + 110
// + 2) and 5 for the last.
void replyLines(benchmark::State& state) {
    const QByteArray body =
        "DNS: " + QByteArray(120, 'n') + ".example\r\nIP:" + QByteArray(110, '1') + "\r\nmore\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(replyLinesFromBody(body));
}
BENCHMARK(replyLines)->Name("reply_lines/255_bytes");

// The length comes from Arg(), 16 or 1024 characters for the name and the password alike. Neither
// holds a plain letter: ø lies outside ASCII and & is reserved in URLs.
void requestAddress(benchmark::State& state) {
    const QString name(int(state.range(0)), QChar(u'ø'));
    const QString password(int(state.range(0)), QChar(u'&'));
    for (auto _ : state)
        benchmark::DoNotOptimize(composeRequestAddress("update.velnor.example", name, password));
}
BENCHMARK(requestAddress)->Name("request_address")->Arg(16)->Arg(1024);

// Each round overwrites the same file and reads it back, so the figure covers both steps. The
// temporary folder goes with `dir` at the end.
void optionsSaveLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("Options.ini"));
    Options o;
    o.userName = "bench-user";
    o.password = "a fairly long password 123";
    o.autoRun = true;
    for (auto _ : state) {
        OptionsFile::save(path, o);
        benchmark::DoNotOptimize(OptionsFile::load(path));
    }
}
BENCHMARK(optionsSaveLoad)->Name("options/save_and_load");

void optionsLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("Options.ini"));
    // Saved once before the loop, so that only the loading is timed.
    OptionsFile::save(path, Options{"bench-user", "pw", false, true});
    for (auto _ : state)
        benchmark::DoNotOptimize(OptionsFile::load(path));
}
BENCHMARK(optionsLoad)->Name("options/load");

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // libcurl's global state has to stand before the first handle is made and may go only after
    // the last is cleaned up, so it encloses the whole run.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
