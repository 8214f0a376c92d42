/*
 * Builds and throws SError records, turns them into text and passes them on for display. The
 * message text comes from the message hook if it answers, else from the sorted built-in table,
 * else from a general sentence, and the ID text and any detail follow it. Report gives a copy to
 * the report hook, or to the default display when there is no hook; with neither installed it does
 * nothing. The hooks are shared by the whole process, so they have to be set before the first
 * error that should reach them.
 */
#include "core/UArray.h"
#include "core/UError.h"

#include <cstring>

#include "core/UFormat.h"

namespace {

struct SErrorText {
    u32 code;
    const char* text;
};

// Sorted by code: looked up by binary search.
constexpr SErrorText kErrorTexts[] = {
    {0x10001, "An unknown error has occurred."},
    {0x10002, "An unknown error has occurred (invalid value)."},
    {0x10003, "An unknown error has occurred (protocol breach)."},
    {0x10004, "Operation is unimplemented."},
    {0x10005, "Operation is unsupported."},
    {0x10006, "An operation timed out."},
    {0x10007, "An operation was aborted."},
    {0x10008, "Data version is not compatible."},
    {0x10009, "Data format is not compatible."},
    {0x1000a, "Data is corrupt."},
    {0x1000b, "Value is out of range."},
    {0x1000c, "Specified item does not exist."},
    {0x1000d, "An item with the same identifier already exists."},
    {0x1000e, "Limit cannot be exceeded."},
    {0x1000f, "Cannot change locked object."},
    {0x10010, "A data file is missing."},
    {0x10011, "A resource is missing."},
    {0x10012, "Specified process does not exist."},
    {0x10013, "Unable to send inter-process message (queue is full)."},
    {0x10014, "Access Denied."},
    {0x10015, "A hardware error has occurred."},
    {0x10016, "Hardware is busy."},
    {0x10017, "Unknown view class."},
    {0x10018, "Specified view does not exist."},
    {0x10019, "Invalid object."},
    {0x1001a, "Buffer too small."},
    {0x1001b, "An unknown operating system error has occurred."},
    {0x1001c, "Not initialized."},
    {0x1001d, "Re-entry not allowed."},
    {0x1001e, "Invalid name."},
    {0x20064, "An unknown memory related error has occurred."},
    {0x20065, "Not enough memory.  Try closing some windows."},
    {0x20066, "Memory block is not valid."},
    {0x30064, "An unknown file system error has occurred."},
    {0x30065, "Invalid file system reference."},
    {0x30066, "Specified file/folder/item does not exist."},
    {0x30067, "Specified file does not exist."},
    {0x30068, "Specified folder does not exist."},
    {0x30069, "Specified alias does not exist."},
    {0x3006a, "Expected file, but got something else."},
    {0x3006b, "Expected folder, but got something else."},
    {0x3006c, "Expected alias, but got something else."},
    {0x3006d, "Cannot find alias target."},
    {0x3006e, "Volume is read-only (cannot be modified)."},
    {0x3006f, "Volume is closed."},
    {0x30070, "Not enough free space in volume. Try deleting something."},
    {0x30071, "Internal limit reached in volume."},
    {0x30072, "Wrong passphrase for volume."},
    {0x30073, "A file/folder already exists with the same name."},
    {0x30074, "The end of the file was encountered unexpectedly."},
    {0x30075, "Access denied because the file/folder is open."},
    {0x30076, "Invalid file/folder name."},
    {0x30077, "Access Denied by file system."},
    {0x30078, "Cannot move file/folder between different volumes."},
    {0x30079, "Maximum folder levels exceeded, check for an alias loop."},
    {0x3007a, "Specified volume does not exist."},
    {0x40064, "An unknown network error has occurred."},
    {0x40065, "Invalid network reference."},
    {0x40066, "Invalid network state."},
    {0x40067, "Invalid network address."},
    {0x40068, "Not enough network resources."},
    {0x40069, "Network address or port is already in use."},
    {0x4006a, "Remote host terminated connection."},
    {0x4006b, "Remote host refused connection."},
    {0x4006c, "Connection timed out."},
    {0x4006d, "Connection aborted for unknown reason."},
    {0x4006e, "Local host disconnected."},
    {0x4006f, "No route to remote host."},
    {0x40070, "Incorrect login and/or password."},
    {0x40071, "The network protocol is unknown."},
    {0x40072, "The protocol version of the remote host is too OLD."},
    {0x40073, "The protocol version of the remote host is more recent."},
    {0x40074, "Received data that was invalid according to the protocol."},
    {0x40075, "A limit in the net protocol was exceeded."},
    {0x40076, "Cannot send net data fast enough."},
    {0x40077, "Banned for flooding."},
    {0x50064, "An unknown sound error has occurred."},
    {0x50065, "Failed to open sound output."},
    {0x50066, "Failed to open sound input."},
};
// Adding or removing a row means changing this count too, so a row lost by accident stops the
// build.
static_assert(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == 79);

// Comparing with >= also rejects a code that is listed twice, which the binary search could not
// tell apart.
constexpr bool TableIsSorted() {
    for (size_t i = 1; i < sizeof(kErrorTexts) / sizeof(kErrorTexts[0]); ++i)
        if (kErrorTexts[i - 1].code >= kErrorTexts[i].code) return false;
    return true;
}
static_assert(TableIsSorted());

constexpr char kUnknownText[] = "An unknown error has occurred.";

// Null means the built-in behaviour. Each hook is called with the context stored beside it, so the
// two are set together.
UError::MessageHook gMessageHook = nullptr;
void* gMessageHookContext = nullptr;
UError::ReportHook gReportHook = nullptr;
void* gReportHookContext = nullptr;
UError::DisplayProc gDefaultDisplay = nullptr;

// Output clipped at the capacity; the count written is the running length.
struct Out {
    u8* p;
    u32 cap;
    u32 len = 0;
    void Bytes(const void* src, u32 n) {
        // len never passes cap here, so the subtraction cannot wrap; text that does not fit is cut
        // without an error.
        u32 room = cap - len;
        if (n > room) n = room;
        if (n) std::memcpy(p + len, src, n);
        len += n;
    }
    void Text(const char* s) { Bytes(s, u32(std::strlen(s))); }
};

// The ID text: one of six templates, chosen by whether there is an errno and where the error was
// raised (a place text, else a module tag), expanded with the same six parameters.
constexpr const char* kIdTemplates[3][2] = {
    {"ID ^0/^1 [^2] @ ^3 #^4", "ID ^0/^1 @ ^3 #^4"},
    {"ID ^0/^1 [^2] @ ^5^4", "ID ^0/^1 @ ^5^4"},
    {"ID ^0/^1 [^2]", "ID ^0/^1"},
};

void WriteId(const SError* e, Out& out) {
    bool hasText = e->text && e->text[0];
    // A place text wins over a tag. An empty text counts as none, so the ID does not end in a bare
    // "@ #5".
    int row = hasText ? 0 : e->tag ? 1 : 2;
    const char* t = kIdTemplates[row][e->osError == 0];
    // The order is fixed by the templates: ^0 is the first entry and ^5 the last. The templates
    // leave out what they do not need, so e->text may be null here as long as the row is not 0.
    const SFormatParam params[6] = {
        {FormatType::Unsigned, 0, e->code >> 16, 0},
        {FormatType::Unsigned, 0, e->code & 0xFFFF, 0},
        {FormatType::Signed, 0, uptr(u32(e->osError)), 0},
        {FormatType::CString, reinterpret_cast<uptr>(e->text), 0, 0},
        {FormatType::Unsigned, 0, e->line, 0},
        {FormatType::FourCharCode, 0x2, e->tag, 0},   // its letters, leading zero bytes dropped
    };
    // The expansion gets only the room that is left, and the returned count must stay within it to
    // keep len at or below cap.
    out.len += UFormat::FormatTemplate(params, 6, reinterpret_cast<const u8*>(t), u32(std::strlen(t)), out.p + out.len,
                                       out.cap - out.len);
}

// The shared end of the throwers that take separate values. osError, extra and detail keep their
// zero defaults; a caller that needs them fills an SError and uses ThrowRecord. Only the pointer
// to text is stored, so the text must outlive the handling of the error, as a string literal does.
[[noreturn]] void ThrowFresh(u32 code, const char* text, u32 tag, u32 line, u32 flags) {
    SError e;
    e.code = code;
    e.text = text;
    e.tag = tag;
    e.line = line;
    e.flags = flags;
    throw e;
}

}  // namespace

namespace UError {

void Throw(u32 code) { ThrowFresh(code, nullptr, 0, 0, 0); }
void ThrowAt(u32 code, u32 tag, u32 line) { ThrowFresh(code, nullptr, tag, line, 0); }
void ThrowWithText(u32 code, const char* text, u32 line) { ThrowFresh(code, text, 0, line, 0); }
void ThrowWithFlags(u32 code, const char* text, u32 line, u32 flags) { ThrowFresh(code, text, 0, line, flags); }
void ThrowWithTextAt(u32 code, const char* text, u32 tag, u32 line) { ThrowFresh(code, text, tag, line, 0); }
// Throws a copy with every field kept, osError and detail included. A null record becomes an
// InvalidValue error, so the function still does not return.
void ThrowRecord(const SError* error) {
    if (!error) Throw(ErrCode::InvalidValue);
    throw SError(*error);
}

u32 FormatId(const SError* error, u8* out, u32 capacity) {
    if (!error || !out) return 0;
    Out o{out, capacity};
    WriteId(error, o);
    return o.len;
}

// On a miss *text is left as it was, so callers test the returned length first. On a hit it points
// into the static table and needs no freeing.
u32 LookUpBuiltinText(u32 code, const u8** text) {
    u32 lo;
    if (UArray::SearchBy(
            u32(sizeof(kErrorTexts) / sizeof(kErrorTexts[0])),
            [code](u32 at) { return code < kErrorTexts[at].code ? -1 : code > kErrorTexts[at].code ? 1 : 0; }, &lo,
            UArray::kSearchFirst)) {
        *text = reinterpret_cast<const u8*>(kErrorTexts[lo].text);
        return u32(std::strlen(kErrorTexts[lo].text));
    }
    return 0;
}

// The result has the form "Specified file does not exist. (ID 3/103 @ F5) (detail)", cut at
// capacity. The return value is the number of bytes written.
u32 FormatMessage(const SError* error, u32, u8* out, u32 capacity) {
    if (!error || !out) return 0;
    Out o{out, capacity};
    u8 scratch[255];
    // The hook reports its length as a u8, so 255 bytes of scratch cover the largest answer. Zero
    // means it has no text for this code and the built-in table is tried.
    u32 n = gMessageHook ? gMessageHook(gMessageHookContext, error->code, scratch, sizeof scratch) : 0;
    if (n) {
        o.Bytes(scratch, n > sizeof scratch ? u32(sizeof scratch) : n);
    } else {
        const u8* text = nullptr;
        n = LookUpBuiltinText(error->code, &text);
        if (n) o.Bytes(text, n);
        else o.Text(kUnknownText);
    }
    o.Text(" (");
    WriteId(error, o);
    o.Text(")");
    // The length byte is limited to the 63 bytes that follow it, so a record with a wrong length
    // cannot cause a read past detail.
    u32 detailLength = error->detail[0] > 63 ? 63 : error->detail[0];
    if (detailLength) {
        o.Text(" (");
        o.Bytes(error->detail + 1, detailLength);
        o.Text(")");
    }
    return o.len;
}

void Report(const SError* error) {
    if (!error) return;
    // The hook takes a pointer it may write through; the copy keeps its changes away from the
    // caller's const record.
    SError copy = *error;
    if (gReportHook) {
        try {
            gReportHook(gReportHookContext, &copy);
        } catch (...) {
            // a throwing report hook still counts as reported
        }
        // An installed hook replaces the default display, even when it threw. kErrorSilent and
        // kErrorFatal are not tested here but travel in the copy.
        return;
    }
    if (gDefaultDisplay) gDefaultDisplay(&copy, nullptr);
}

void SetMessageHook(MessageHook proc, void* context) {
    gMessageHook = proc;
    // Removing a hook drops its context as well, so no pointer to a finished owner stays behind.
    gMessageHookContext = proc ? context : nullptr;
}

void SetReportHook(ReportHook proc, void* context) {
    gReportHook = proc;
    gReportHookContext = proc ? context : nullptr;
}

void SetDefaultDisplay(DisplayProc proc) { gDefaultDisplay = proc; }

void SetDetail(SError* error, const u8* text, u32 length) {
    if (!error) return;
    if (length > 63) length = 63;
    error->detail[0] = u8(length);
    // With length 0 the copy is skipped, so text may be null when the detail is being cleared.
    if (length) std::memcpy(error->detail + 1, text, length);
}

}  // namespace UError
