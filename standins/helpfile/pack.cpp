// kvhelppack OUT FOLDER FILE...: packs the help file's source texts (names
// relative to FOLDER) into the help archive OUT, after checking that every
// page the index names is packed and that the popup texts parse.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "help_archive.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: kvhelppack OUT FOLDER FILE...\n";
    return 2;
  }
  help::Archive files;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(std::string(argv[2]) + "/" + argv[i], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
      std::cerr << "kvhelppack: cannot read " << argv[i] << "\n";
      return 1;
    }
    files[argv[i]] = bytes.str();
  }
  if (!files.contains("help.txt") || help::ParseTopics(files["help.txt"]).empty()) {
    std::cerr << "kvhelppack: help.txt holds no topic\n";
    return 1;
  }
  const auto index = files.find("index.txt");
  for (const auto& entry : help::ParseIndex(index == files.end() ? std::string() : index->second)) {
    if (!files.contains(entry.page)) {
      std::cerr << "kvhelppack: the index names " << entry.page << ", which is not packed\n";
      return 1;
    }
  }
  std::optional<std::string> archive = help::WriteArchive(files);
  if (!archive) {
    std::cerr << "kvhelppack: a file name is not allowed in the archive\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << *archive;
  return out ? 0 : 1;
}
