/* The web mirror's floor: a minimal long-poll server in one thread on epoll. It serves its own
 * page at / and a document at /state; a request with ?wait and If-None-Match naming the current
 * document is held until the next document or for 1 s (then 304). Each line on standard input
 * is the next document (the benchmark feeds it the mirror's own); the line "cpu" asks for the
 * processor time used so far, answered on standard output as "cpu SECONDS". It prints
 * "port N" once it listens on 127.0.0.1 (port 0 or the first argument).
 */
#define _GNU_SOURCE /* accept4 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFds = 8192, kHoldMs = 1000, kHeadMax = 16384 };

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor</title></head><body>"
    "<table><tr id=\"codes\"></tr></table><script>\n"
    "const trace = location.hash.includes(\"trace\");\n"
    "const row = document.getElementById(\"codes\");\n"
    "let etag = \"\";\n"
    "function show(state) {\n"
    "  const codes = state.points.map(p => p.code);\n"
    "  while (row.children.length < codes.length) "
    "row.appendChild(document.createElement(\"td\"));\n"
    "  codes.forEach((c, i) => { row.children[i].textContent = c; });\n"
    "  if (trace) console.log(\"zuduzer-trace \" + codes.join(\",\") + \" at \" +\n"
    "                       (performance.timeOrigin + performance.now()).toFixed(3));\n"
    "}\n"
    "async function poll() {\n"
    "  let again = 0;\n"
    "  try {\n"
    "    const headers = {};\n"
    "    if (etag) headers[\"If-None-Match\"] = etag;\n"
    "    const answer = await fetch(\"state?wait\", { headers, cache: \"no-store\" });\n"
    "    if (answer.status === 200) {\n"
    "      etag = answer.headers.get(\"ETag\") || \"\";\n"
    "      show(await answer.json());\n"
    "    }\n"
    "  } catch (e) { again = 100; }\n"
    "  setTimeout(poll, again);\n"
    "}\n"
    "poll();\n"
    "</script></body></html>\n";

struct Client {
  int open;
  char head[kHeadMax];
  size_t used;
  int held;  /* on the held list */
  int close; /* close once answered */
  uint64_t untilMs;
  int prev, next; /* the held list, in order of arrival */
};

static struct Client clients[kMaxFds];
static int heldFirst = -1, heldLast = -1;
static char* document;
static size_t documentSize;
static unsigned long version = 1;
static int epollFd;

static uint64_t NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

static void Unhold(int fd) {
  struct Client* c = &clients[fd];
  if (!c->held) return;
  if (c->prev >= 0)
    clients[c->prev].next = c->next;
  else
    heldFirst = c->next;
  if (c->next >= 0)
    clients[c->next].prev = c->prev;
  else
    heldLast = c->prev;
  c->held = 0;
}

static void Drop(int fd) {
  Unhold(fd);
  clients[fd].open = 0;
  close(fd);
}

static void Send(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      /* A loopback reader that lets its socket fill is not kept. */
      Drop(fd);
      return;
    }
    bytes += n;
    size -= (size_t)n;
  }
}

static void Answer(int fd, int fresh, const char* type, const char* body, size_t size) {
  char head[512];
  int n;
  if (fresh) {
    n = snprintf(head, sizeof head,
                 "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nCache-Control: no-store\r\n"
                 "ETag: \"%lu\"\r\nContent-Length: %zu\r\n%s\r\n",
                 type, version, size, clients[fd].close ? "Connection: close\r\n" : "");
  } else {
    n = snprintf(head, sizeof head, "HTTP/1.1 304 Not Modified\r\nETag: \"%lu\"\r\n%s\r\n", version,
                 clients[fd].close ? "Connection: close\r\n" : "");
    size = 0;
  }
  char* whole = malloc((size_t)n + size);
  memcpy(whole, head, (size_t)n);
  if (size > 0) memcpy(whole + n, body, size);
  int closeAfter = clients[fd].close;
  Send(fd, whole, (size_t)n + size);
  free(whole);
  if (closeAfter && clients[fd].open) Drop(fd);
}

static void AnswerState(int fd, int fresh) {
  Answer(fd, fresh, "application/json", document, documentSize);
}

/* The value of a header in a head, or NULL. */
static const char* Header(const char* head, const char* name, size_t* length) {
  size_t nameLength = strlen(name);
  for (const char* line = strstr(head, "\r\n"); line != NULL; line = strstr(line + 2, "\r\n")) {
    const char* at = line + 2;
    if (strncasecmp(at, name, nameLength) == 0 && at[nameLength] == ':') {
      at += nameLength + 1;
      while (*at == ' ') ++at;
      const char* end = strstr(at, "\r\n");
      *length = end != NULL ? (size_t)(end - at) : strlen(at);
      return at;
    }
  }
  return NULL;
}

static void Request(int fd) {
  struct Client* c = &clients[fd];
  char* end = strstr(c->head, "\r\n\r\n");
  size_t length = 0;
  end[2] = '\0';
  const char* connection = Header(c->head, "Connection", &length);
  c->close = connection != NULL && strncasecmp(connection, "close", 5) == 0;
  if (strncmp(c->head, "GET / ", 6) == 0) {
    Answer(fd, 1, "text/html; charset=utf-8", kPage, sizeof kPage - 1);
  } else if (strncmp(c->head, "GET /state", 10) == 0) {
    char current[32];
    snprintf(current, sizeof current, "\"%lu\"", version);
    const char* has = Header(c->head, "If-None-Match", &length);
    int same = has != NULL && length == strlen(current) && strncmp(has, current, length) == 0;
    int wait = strncmp(c->head, "GET /state?wait", 15) == 0;
    if (same && wait) {
      c->held = 1;
      c->untilMs = NowMs() + kHoldMs;
      c->prev = heldLast;
      c->next = -1;
      if (heldLast >= 0)
        clients[heldLast].next = fd;
      else
        heldFirst = fd;
      heldLast = fd;
    } else {
      AnswerState(fd, !same);
    }
  } else {
    static const char kNotFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    Send(fd, kNotFound, sizeof kNotFound - 1);
  }
  if (!clients[fd].open) return;
  /* What followed the head is the next request's beginning. */
  size_t rest = c->used - (size_t)(end + 4 - c->head);
  memmove(c->head, end + 4, rest);
  c->used = rest;
  c->head[c->used] = '\0';
}

/* Answers the requests read so far, then reads what came; a held client's next request waits. */
static void Readable(int fd) {
  struct Client* c = &clients[fd];
  for (;;) {
    while (c->open && !c->held && strstr(c->head, "\r\n\r\n") != NULL) Request(fd);
    if (!c->open) return;
    ssize_t n = read(fd, c->head + c->used, kHeadMax - 1 - c->used);
    if (n < 0 && errno == EAGAIN) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c->used + (size_t)n >= kHeadMax - 1) {
      Drop(fd);
      return;
    }
    c->used += (size_t)n;
    c->head[c->used] = '\0';
  }
}

static void ReadInput(void) {
  static char line[1 << 20];
  static size_t used;
  ssize_t n = read(STDIN_FILENO, line + used, sizeof line - 1 - used);
  if (n <= 0) exit(0);
  used += (size_t)n;
  char* end;
  while ((end = memchr(line, '\n', used)) != NULL) {
    *end = '\0';
    size_t size = (size_t)(end - line);
    if (strcmp(line, "cpu") == 0) {
      struct rusage usage;
      getrusage(RUSAGE_SELF, &usage);
      printf("cpu %.6f\n", (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                               (double)usage.ru_stime.tv_sec +
                               (double)usage.ru_stime.tv_usec / 1e6);
      fflush(stdout);
    } else {
      free(document);
      document = malloc(size);
      memcpy(document, line, size);
      documentSize = size;
      ++version;
      /* The pages held now, each answered once: one that asks again meanwhile is held anew. */
      static int due[kMaxFds];
      int count = 0;
      for (int fd = heldFirst; fd >= 0; fd = clients[fd].next) due[count++] = fd;
      for (int i = 0; i < count; ++i) {
        Unhold(due[i]);
        AnswerState(due[i], 1);
        if (clients[due[i]].open) Readable(due[i]);
      }
    }
    used -= size + 1;
    memmove(line, end + 1, used);
  }
}

int main(int argc, char** argv) {
  document = strdup("{\"points\":[]}");
  documentSize = strlen(document);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((uint16_t)(argc > 1 ? atoi(argv[1]) : 0));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 1024) != 0) {
    perror("longpoll");
    return 1;
  }
  socklen_t size = sizeof address;
  getsockname(listener, (struct sockaddr*)&address, &size);
  printf("port %d\n", ntohs(address.sin_port));
  fflush(stdout);
  epollFd = epoll_create1(EPOLL_CLOEXEC);
  struct epoll_event event = {.events = EPOLLIN, .data.fd = listener};
  epoll_ctl(epollFd, EPOLL_CTL_ADD, listener, &event);
  event.data.fd = STDIN_FILENO;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, STDIN_FILENO, &event);
  for (;;) {
    int timeout = -1;
    if (heldFirst >= 0) {
      uint64_t now = NowMs();
      timeout = clients[heldFirst].untilMs <= now ? 0 : (int)(clients[heldFirst].untilMs - now);
    }
    struct epoll_event events[256];
    int count = epoll_wait(epollFd, events, 256, timeout);
    for (int i = 0; i < count; ++i) {
      int fd = events[i].data.fd;
      if (fd == listener) {
        int client;
        while ((client = accept4(listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
          if (client >= kMaxFds) {
            close(client);
            continue;
          }
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          memset(&clients[client], 0, sizeof clients[client]);
          clients[client].open = 1;
          struct epoll_event watch = {.events = EPOLLIN | EPOLLRDHUP, .data.fd = client};
          epoll_ctl(epollFd, EPOLL_CTL_ADD, client, &watch);
        }
      } else if (fd == STDIN_FILENO) {
        ReadInput();
      } else if (clients[fd].open) {
        Readable(fd); /* a held client that closed reads its end here */
      }
    }
    uint64_t now = NowMs();
    while (heldFirst >= 0 && clients[heldFirst].untilMs <= now) {
      int fd = heldFirst;
      Unhold(fd);
      AnswerState(fd, 0);
      if (clients[fd].open) Readable(fd);
    }
  }
}
