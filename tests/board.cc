#include "tests/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

Board::Board() {
  char name[] = "/tmp/callink-board-XXXXXX";
  root_ = mkdtemp(name);
  // Open to every user, so runs as an unprivileged user can work here too.
  chmod(root_.c_str(), 0777);
  for (const char* dir : {"MAX", "MCMAIL"}) {
    const std::string path = Path(dir);
    mkdir(path.c_str(), 0777);
    chmod(path.c_str(), 0777);
  }
}

Board::~Board() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> Board::Environment() const {
  return {"TERM=xterm", "CALLINK_DRIVE_C=" + root_, "MAX=C:\\MAX", "MCMAIL=C:\\MCMAIL"};
}

void Board::Write(const std::string& relative, const std::string& bytes) const {
  std::ofstream(Path(relative), std::ios::binary) << bytes;
}

std::string Board::Read(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Board::Exists(const std::string& relative) const {
  return access(Path(relative).c_str(), F_OK) == 0;
}

std::vector<std::string> Board::List(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path(relative)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int Board::HoldInfoLock() const {
  const int fd = open(Path("MCMAIL/MCMAIL1.INH").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) ADD_FAILURE() << "cannot lock the info file";
  return fd;
}

std::string LastUserBytes(const std::string& name, const std::string& city,
                          const std::string& alias, const std::string& phone,
                          uint16_t lastread_pointer) {
  auto field = [](std::string value, size_t width) {
    value.resize(width, '\0');
    return value;
  };
  const char pointer[2] = {static_cast<char>(lastread_pointer & 0xFF),
                           static_cast<char>(lastread_pointer >> 8)};
  return field(name, 36) + field(city, 36) + field(alias, 21) + field(phone, 15) +
         std::string(pointer, 2);
}

}  // namespace e2e
