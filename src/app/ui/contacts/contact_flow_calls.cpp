/*
 * Keeps two tables, the installed one and the one in force: installing sets both, setting changes
 * only the second, and a reset copies the first over it.
 */
#include "app/ui/contacts/contact_flow_calls.h"

namespace corvane {

namespace {

ContactFlowCalls &installed()
{
    static ContactFlowCalls calls;
    return calls;
}

ContactFlowCalls &current()
{
    // Before an install this copies the defaults, where scanSupported answers no.
    static ContactFlowCalls calls = installed();
    return calls;
}

} // namespace

void installContactFlowCalls(ContactFlowCalls calls)
{
    installed() = calls;
    current() = std::move(calls);
}

const ContactFlowCalls &contactFlowCalls()
{
    return current();
}

void setContactFlowCalls(ContactFlowCalls calls)
{
    current() = std::move(calls);
}

void resetContactFlowCalls()
{
    current() = installed();
}

} // namespace corvane
