// A failing command may print a message, but never the key of a link, the passphrase or the
// plaintext: its output reaches terminals, logs and bug reports.
#include "cli_session.hpp"
#include "formats/base64.hpp"
#include "support/closed_port.hpp"
#include "support/hex.hpp"

namespace lumivane::e2e {
namespace {

const std::string kPlaintext = "plaintext-MARKER-c41d";
const std::string kPassphrase = "passphrase-MARKER-7f3a";

// The text after "#", without the passphrase mark.
std::string keyText(const std::string& link) {
  std::string key = link.substr(link.find('#') + 1);
  if (key.ends_with(".p")) {
    key.resize(key.size() - 2);
  }
  return key;
}

// A secret in every form it travels in.
std::vector<std::string> formsOf(const std::string& secret) {
  std::string std64 = EncodeStd64(secret);
  std64.erase(std64.find_last_not_of('=') + 1);
  return {secret, EncodeUrl64(secret), std64, test::ToHex(secret)};
}

class SecretHygiene : public CliSession {};

TEST_F(SecretHygiene, FailedCommandsRepeatNoSecret) {
  const Env withPassphrase = {{"LUMIVANE_PASSPHRASE", kPassphrase}};
  const test::ClosedPort closed;
  const std::string closedOrigin = closed.origin();
  // Views to spare: some cases below open the secret before they fail.
  const Outcome sent =
      cli({"send", "--server", origin(), "--status", "--views", "5"}, kPlaintext, withPassphrase);
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::string link = sent.out.substr(0, sent.out.size() - 1);
  const std::string statusMark = "status (keep private): ";
  const std::size_t at = sent.err.find(statusMark);
  ASSERT_NE(at, std::string::npos) << sent.err;
  const std::string statusLink =
      sent.err.substr(at + statusMark.size(), sent.err.find('\n', at) - at - statusMark.size());
  const std::string key = keyText(link);
  const std::string statusKey = keyText(statusLink);

  std::vector<std::string> secrets = formsOf(kPlaintext);
  for (const std::string& secret :
       {kPassphrase, DecodeUrl64(key).value(), DecodeUrl64(statusKey).value()}) {
    const auto forms = formsOf(secret);
    secrets.insert(secrets.end(), forms.begin(), forms.end());
  }

  writeFile("wrong-pass", "passphrase-MARKER-wrong\n");
  struct Case {
    Args args;
    std::string input;
    Env env;
  } cases[] = {
      {{"get", origin() + "/s#" + key.substr(1) + ".p"}, "", withPassphrase}, // key cut short
      {{"get", origin() + "/s#" + key + "!.p"}, "", withPassphrase},          // not url64
      {{"get", origin() + "/s/bad-id#" + key + ".p"}, "", withPassphrase},    // bad id in path
      {{"get", link}, "", {}},                                                // no passphrase
      {{"get", link, "--passphrase-file", "nowhere"}, "", {}},
      {{"get", link, "--passphrase-file", "."}, "", {}},
      {{"get", "ftp://h.example/s#" + key + ".p"}, "", withPassphrase},
      {{"get", closedOrigin + "/s#" + key + ".p"}, "", withPassphrase},
      {{"get", link, "--passphrase-file", "wrong-pass"}, "", {}},       // opened, not decrypted
      {{"get", link, "-o", "no/such/folder/file"}, "", withPassphrase}, // opened, not saved
      {{"status", origin() + "/st#" + statusKey.substr(2)}, "", {}},    // key cut short
      {{"status", origin() + "/st#" + statusKey + "%zz"}, "", {}},      // malformed escape
      {{"status", origin() + "/s#" + statusKey}, "", {}},               // not a status link
      {{"status", "ftp://h.example/st#" + statusKey}, "", {}},
      {{"status", closedOrigin + "/st#" + statusKey}, "", {}},
      {{"send", "--server", origin(), "--passphrase-file", "nowhere"}, kPlaintext, {}},
      {{"send", "--server", closedOrigin}, kPlaintext, withPassphrase},
      {{"send", "--server", "ftp://h.example"}, kPlaintext, withPassphrase},
      {{"send", "--server", origin()}, kPlaintext, withPassphrase}, // the service refuses
      {{"send", "--server", origin()}, std::string(30000, 'x') + kPlaintext, withPassphrase},
  };
  service().Script("/api/v1/secrets", {.Status = 400, .Body = R"({"error":"bad request"})"});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome got = cli(c.args, c.input, c.env);
    EXPECT_NE(got.status, 0);
    for (const std::string& form : secrets) {
      EXPECT_EQ(got.out.find(form), std::string::npos) << got.out;
      EXPECT_EQ(got.err.find(form), std::string::npos) << got.err;
    }
  }
}

} // namespace
} // namespace lumivane::e2e
