// Makes a machine's kit from real Windows PE files: a Windows installation medium (an ISO file, or a
// folder such as a mounted DVD or USB stick) or a folder laid out like a kit's Tools\PETools\<arch>
// folder. The architecture folder is built beside the one it replaces and swapped in only when it
// is complete, so a source that cannot be used leaves the kit as it was.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kit_import {

// The source cannot be made into a kit; the message says what is wrong with it.
class Refusal : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The refusal of a source holding First and Second, which are one name to Windows.
Refusal CasePair(const std::string& source, const std::string& first, const std::string& second);

using ReportLine = std::function<void(const std::string&)>;

// Replaces the architecture folder in the native folder PeToolsFolder (a kit's Tools\PETools) with
// what the native path Source holds and answers the architecture ("x86" or "amd64"), read from the
// image's metadata. Only the source's own files and folders are read: a link among them (the path
// Source itself aside), anything else that is no file or folder, and two names that differ only in
// letter case are refused. Throws Refusal for an unusable source, kit_tool::Failure when the kit
// folder cannot be written; either way the kit folder is as it was. Steps are reported as lines.
std::string ImportKit(const std::string& source, const std::string& peToolsFolder, const ReportLine& report);

}  // namespace kit_import
