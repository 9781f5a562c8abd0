// String adapters: conversion between a document's encoded bytes and 8-bit text (ISO 8859-1 code
// points), with the XML character references of five characters, and the process-wide registry of
// adapter classes chosen by encoding name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace qbcd {

class EStringAdapterException : public platform::Exception {
  using Exception::Exception;
};
class ESAWrongEncodingException : public EStringAdapterException {
  using EStringAdapterException::EStringAdapterException;
};
class ESAIllegalCharacterException : public EStringAdapterException {
  using EStringAdapterException::EStringAdapterException;
};

class TStringAdapterOptions {
 public:
  TStringAdapterOptions() { Reset(); }
  virtual ~TStringAdapterOptions() = default;
  virtual void Reset() { IgnoreIllegalChars = false; }

  bool IgnoreIllegalChars = false;  // an illegal byte in encoded text is dropped instead of raising
};

class TBaseStringAdapter {
 public:
  explicit TBaseStringAdapter(TStringAdapterOptions* options) : Options(options) {}
  virtual ~TBaseStringAdapter() = default;
  // The name under which the adapter's class is registered.
  virtual std::string EncodingName() const = 0;
  // Encoded text to 8-bit text.
  virtual std::string ToAnsi(const std::string& text) const = 0;
  // 8-bit text to encoded text.
  virtual std::string FromAnsi(const std::string& text) const = 0;
  // ToAnsi on a text in place; adapters override it where most texts need no change.
  virtual void ConvertToAnsi(std::string& text) const { text = ToAnsi(text); }

  TStringAdapterOptions* Options;  // not owned; may be nullptr until given
};

// A registered adapter class: its name and how to make one.
struct TStringAdapterClass {
  std::string (*EncodingName)();
  std::unique_ptr<TBaseStringAdapter> (*Create)(TStringAdapterOptions* options);
};

// Passes bytes through unchanged; registered under the empty name.
class TDefaultAdapter : public TBaseStringAdapter {
 public:
  using TBaseStringAdapter::TBaseStringAdapter;
  static const TStringAdapterClass Class;
  std::string EncodingName() const override { return ""; }
  std::string ToAnsi(const std::string& text) const override { return text; }
  std::string FromAnsi(const std::string& text) const override { return text; }
  void ConvertToAnsi(std::string& /*text*/) const override {}
};

// UTF-8 on the encoded side; one 8-bit character per sequence.
class TUTF_8Adapter : public TBaseStringAdapter {
 public:
  using TBaseStringAdapter::TBaseStringAdapter;
  static const TStringAdapterClass Class;
  std::string EncodingName() const override { return "UTF-8"; }
  std::string ToAnsi(const std::string& text) const override;
  std::string FromAnsi(const std::string& text) const override;
  void ConvertToAnsi(std::string& text) const override;
};

// The front-end a document uses: one current adapter chosen by encoding name.
class TStringAdapter {
 public:
  // Raises ESAWrongEncodingException for a name no registered class has.
  TStringAdapter(const std::string& encoding, TStringAdapterOptions* options);

  // Appends the class to the process-wide registry unless it is already listed.
  static void RegisterAdapter(const TStringAdapterClass& adapterClass);
  // Registers the adapters of the library in their start-up order: UTF-8, then the default.
  static void RegisterStandardAdapters();
  // Empties the registry, as at shutdown (tests rebuild it with RegisterStandardAdapters).
  static void UnregisterAll();
  // Some registered class has the name, ignoring letter case.
  static bool IsSupported(const std::string& name);
  // An adapter of the first registered class with the name, ignoring letter case.
  static std::unique_ptr<TBaseStringAdapter> FindAdapter(const std::string& name, TStringAdapterOptions* options);

  // Switches to the adapter of Name (trimmed); Encoding keeps Name as given. On failure no adapter
  // stays and Encoding keeps its old text.
  void SetEncoding(const std::string& name);
  // Takes Options when none were given yet, also for the current adapter.
  void SetOptions(TStringAdapterOptions* options);
  // References replaced unless Raw, then converted to 8-bit text.
  std::string Decode(const std::string& text, bool raw) const;
  // Decode on a text in place.
  void DecodeInPlace(std::string& text, bool raw) const;
  // Escaped unless Raw, then converted to the encoding.
  std::string Encode(const std::string& text, bool raw) const;

  const std::string& Encoding() const { return encoding_; }
  TStringAdapterOptions* Options() const { return options_; }
  TBaseStringAdapter* Adapter() const { return adapter_.get(); }

 private:
  std::string encoding_;
  TStringAdapterOptions* options_;
  std::unique_ptr<TBaseStringAdapter> adapter_;
};

// The five escapes and the ten references of XML text, without any encoding.
std::string ReplaceCharacterReferences(const std::string& text);
void ReplaceCharacterReferencesInPlace(std::string& text);
std::string EscapeCharacters(const std::string& text);

}  // namespace qbcd
