// Strings, exceptions and system queries shared by the whole layer.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// Text on screen and file paths: UTF-16, as the wide Win32 functions take it.
using String = std::wstring;
// The program's own texts and the documents: Windows-1250 bytes.
using AnsiString = std::string;

String FromAnsi(const AnsiString& text);
// The same UTF-16, as the platform-free code spells it.
String FromUtf16(std::u16string_view text);
std::u16string ToUtf16(const String& text);

// Base of every failure the layer raises; Message is what the report shows.
class Exception : public std::exception {
public:
    explicit Exception(String message) : Message(std::move(message)) {}
    explicit Exception(const AnsiString& message) : Message(FromAnsi(message)) {}
    explicit Exception(const char* message) : Message(FromAnsi(message)) {}
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override { return "Exception"; }

    String Message;
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EFOpenError"; }
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EInvalidOperation"; }
};

// What was caught, as a report names it. Only inside a catch block: the
// layer's failures keep their class and message, the rest get the layer's.
struct TCaughtFailure {
    const char* ClassName;
    String Message;
};
TCaughtFailure CaughtFailure();

// The current directory exactly as the system reports it, at any length;
// empty if the system cannot tell it.
String GetCurrentDir();

// The program file's full path, at any length.
String ModuleFileName();

// The messages of the layer's two failures to show a document: the file's
// path follows the first.
extern const char SFOpenError[];
extern const char SMemoCapacity[];
