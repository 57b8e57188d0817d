// What the files a database was read from were, as bytes that compare
// equal only when every one of them is unchanged: for each file its path,
// device, inode, size, and modification and change times to the nanosecond
// (or that it was missing); for a folder, the same and the names it holds.
// Taken before the sources are read, so a change made while they are read
// shows at the next run.
#pragma once

#include <string>
#include <vector>

namespace host {

class SourceStamp {
 public:
  void add_file(const std::string &path);
  // The folder itself and the names given, in the order given (a listing
  // the caller made, such as the *.xml files it reads).
  void add_folder(const std::string &path, const std::vector<std::string> &names);
  const std::string &bytes() const { return bytes_; }
  // False once a file given is there but no regular file (a FIFO, a
  // device): what it holds can change with no trace in its status, so no
  // stamp can stand for it.
  bool stands_for_content() const { return stands_for_content_; }

 private:
  void add_status(const std::string &path, bool folder);
  std::string bytes_;
  bool stands_for_content_ = true;
};

}  // namespace host
