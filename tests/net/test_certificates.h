// A test certificate authority, another one, and a server certificate for
// localhost and 127.0.0.1 signed by the first, made by openssl in a test folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace zolta::net {

// A test CA and a certificate for localhost and 127.0.0.1 signed by it, made now.
struct TestCertificates {
  explicit TestCertificates(const zolta::testing::TempDir& dir) {
    const std::string openssl = zolta::testing::find_program("openssl");
    ca = dir.file("ca.pem");
    other_ca = dir.file("other-ca.pem");
    cert = dir.file("server.pem");
    key = dir.file("server.key");
    std::ofstream(dir.file("ext.cnf")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                          "basicConstraints=CA:FALSE\n";
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto req = [&](std::vector<std::string> args) {
      std::vector<std::string> argv = {openssl, "req"};
      argv.insert(argv.end(), ec.begin(), ec.end());
      argv.insert(argv.end(), args.begin(), args.end());
      return zolta::testing::run_command(argv) == 0;
    };
    ok = !openssl.empty() &&
         req({"-x509", "-days", "2", "-subj", "/CN=ZOLTA test CA", "-keyout", dir.file("ca.key"), "-out", ca}) &&
         req({"-x509", "-days", "2", "-subj", "/CN=Another CA", "-keyout", dir.file("other.key"), "-out", other_ca}) &&
         req({"-subj", "/CN=localhost", "-keyout", key, "-out", dir.file("server.csr")}) &&
         zolta::testing::run_command({openssl, "x509", "-req", "-in", dir.file("server.csr"), "-CA", ca, "-CAkey",
                               dir.file("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                               dir.file("ext.cnf"), "-out", cert}) == 0;
  }
  std::string ca, other_ca, cert, key;
  bool ok = false;
};

}  // namespace zolta::net
