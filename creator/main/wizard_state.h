// Plain state of the wizard's components that a view mirrors: pages, actions and the log memo, which tells its observer
// about every line it writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qbcd {

struct TPageState {
  std::string Caption;
  bool Enabled = false;
  int ImageIndex = 0;  // 0: step not ready, 1: step ready or done
};

struct TActionState {
  std::string Caption;
  bool Enabled = false;
};

struct TCheckBoxState {
  std::string Caption;
  bool Checked = false;
  bool Enabled = false;
};

// A file a run made: what it is, as the log names it ("ISO file"), where it lies (a Windows path),
// and the line its result row shows.
struct TMadeFile {
  std::string Name;
  std::string Path;
  std::string Shown;
};

// The log memo's lines. Every append or replacement of the last line is reported to OnWrite, so a
// view can show it at once.
class TMemo {
 public:
  enum class TWrite { wAppend, wReplaceLast };

  const std::vector<std::string>& Lines() const { return lines_; }
  void Append(const std::string& Line);
  void ReplaceLast(const std::string& Line);

  std::function<void(TWrite, const std::string&)> OnWrite;

 private:
  void Notify(TWrite Write, const std::string& Line);

  std::vector<std::string> lines_;
};

}  // namespace qbcd
