#ifndef OPENREPLIES_H
#define OPENREPLIES_H

class QObject;

// HTTP requests under an object (its network access managers' replies) that
// are sent and not answered yet. The network layer creates the reply in the
// call that sends the request, so a count unchanged right after a call proves
// that the call sent nothing - without waiting for a request that never comes.
int openReplies(const QObject* root);

#endif // OPENREPLIES_H
