// settings_tool print FILE [CONFIG_HOME]: every field of a "ZQW.stg", read by the independent reader;
// with the config home of its secret, the stored keys opened.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "peers/SettingsFilePeer.h"

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "print") {
        std::cerr << "usage: settings_tool print FILE [CONFIG_HOME]\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[2] << '\n';
        return 1;
    }
    const stgpeer::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint8_t secret[32];
    const bool haveSecret = argc > 3 && stgpeer::ReadSecret(argv[3], secret);
    stgpeer::File file;
    stgpeer::ReadResult result;
    std::string why;
    if (!stgpeer::Read(bytes, &file, &result, &why, haveSecret ? secret : nullptr)) {
        std::cout << "refused: " << why << '\n';
        return 1;
    }
    std::cout << stgpeer::Print(file);
    for (const std::string& s : result.skipped) std::cout << "skipped " << s << '\n';
    std::cout << "keys " << (result.keysOpened ? "opened" : "as stored") << '\n';
    return 0;
}
