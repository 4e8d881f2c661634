// AddressSanitizer defaults of the libFuzzer targets; ASAN_OPTIONS still
// overrides each of them.
//
// ASan keeps the stack of every allocation in a table it never shrinks,
// one entry per distinct stack. It walks those stacks by frame pointers, and
// Qt's libraries are built without them: QArrayData::allocate, under every
// QByteArray and QString, keeps its caller's `QArrayData **` in the frame
// pointer register, so the walk takes the caller's local variables, heap
// addresses that change from call to call, for return addresses. Nearly every
// Qt allocation then records a stack never seen before, and a long run grows
// by gigabytes until -rss_limit_mb stops it with a false out-of-memory report.
// Two frames (malloc and its caller) are all that walk gets right for those
// allocations anyway. To see whole allocation and free stacks of a crash
// input, replay it with
//   ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=30
// (exact, through Qt too, but several times slower: fine for one input).

extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=2";
}
