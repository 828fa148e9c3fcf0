# pyserver.py - the tests' python, started once per test process (testsupport/runcommand.h).
#
# Importing ezdxf costs most of a second, and the tests read hundreds of drawings with it.  This
# process imports it once, then serves each run of the client (zelrast_python, started in place
# of /usr/bin/python3) from a fork of itself: the run gets the client's arguments, folder,
# environment and standard streams, and the client exits as that process ended.  A run sees a
# fresh copy of the interpreter, so no run can change what the next one finds.
#   python3 pyserver.py SOCKET    serves on the unix socket SOCKET; prints "ready" once it
#                                 listens; ends when its standard input closes (the test ends)
import array
import os
import selectors
import socket
import struct
import sys

try:
    import ezdxf  # noqa: F401  (what the runs import; a failing import fails them as before)
    import ezdxf.lldxf.tagwriter  # noqa: F401
except Exception:
    pass


def receive(conn):
    """The request of one client: its argv, folder, environment and three descriptors."""
    data, fds = b"", []
    while True:
        msg, anc, _, _ = conn.recvmsg(1 << 16, socket.CMSG_SPACE(3 * 4))
        for level, kind, payload in anc:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                got = array.array("i")
                got.frombytes(payload[: len(payload) - len(payload) % got.itemsize])
                fds.extend(got)
        if not msg:
            break
        data += msg
        if len(data) >= 4 and len(data) >= 4 + struct.unpack("<I", data[:4])[0]:
            break
    size = struct.unpack("<I", data[:4])[0]
    if len(data) < 4 + size:
        raise ValueError("a request cut short")
    parts = data[4 : 4 + size].split(b"\0")
    argc = int(parts[0])
    argv = [os.fsdecode(p) for p in parts[1 : 1 + argc]]
    cwd = os.fsdecode(parts[1 + argc])
    env = {}
    for item in parts[2 + argc :]:
        if b"=" in item:
            key, value = item.split(b"=", 1)
            env[os.fsdecode(key)] = os.fsdecode(value)
    return argv, cwd, env, fds


def run(argv, cwd, env, fds):
    """In the forked child: what `python3 ARGV...` does (`-c CODE` or a script), then exits."""
    for target, fd in enumerate(fds[:3]):
        os.dup2(fd, target)
    for fd in fds:
        os.close(fd)
    code = 0
    try:
        os.chdir(cwd)
        os.environ.clear()
        os.environ.update(env)
        import types

        main = types.ModuleType("__main__")
        if argv[0] == "-c":
            source, name = argv[1], "<string>"
            sys.argv = ["-c"] + argv[2:]
            sys.path[0] = ""
        else:
            name = argv[0]
            try:
                with open(name, "rb") as f:
                    source = f.read()
            except OSError as e:
                print(f"{sys.executable}: can't open file {name!r}: [Errno {e.errno}] "
                      f"{e.strerror}", file=sys.stderr)
                os._exit(2)
            main.__file__ = name
            sys.argv = list(argv)
            sys.path[0] = os.path.dirname(os.path.abspath(name))
        sys.modules["__main__"] = main
        exec(compile(source, name, "exec"), main.__dict__)
    except SystemExit as e:
        if e.code is None:
            code = 0
        elif isinstance(e.code, int):
            code = e.code & 0xFF
        else:
            print(e.code, file=sys.stderr)
            code = 1
    except BaseException:
        kind, value, trace = sys.exc_info()
        # the traceback as python shows it: from the run's own code, not this frame
        value.__traceback__ = trace.tb_next if trace else None
        sys.excepthook(kind, value, value.__traceback__)
        code = 1
    try:
        import atexit

        atexit._run_exitfuncs()
        sys.stdout.flush()
        sys.stderr.flush()
    except BaseException:
        code = code or 120
    os._exit(code)


def serve(path):
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(8)
    print("ready", flush=True)
    events = selectors.DefaultSelector()
    events.register(listener, selectors.EVENT_READ)
    events.register(sys.stdin, selectors.EVENT_READ)
    while True:
        for key, _ in events.select():
            if key.fileobj is sys.stdin:
                return
            conn, _ = listener.accept()
            with conn:
                try:
                    argv, cwd, env, fds = receive(conn)
                except (OSError, ValueError, struct.error):
                    continue
                sys.stdout.flush()
                sys.stderr.flush()
                child = os.fork()
                if child == 0:
                    listener.close()
                    conn.close()
                    run(argv, cwd, env, fds)
                for fd in fds:
                    os.close(fd)
                _, status = os.waitpid(child, 0)
                try:
                    conn.sendall(struct.pack("<i", status))
                except OSError:
                    pass


if __name__ == "__main__":
    try:
        serve(sys.argv[1])
    finally:
        try:
            os.unlink(sys.argv[1])
            os.rmdir(os.path.dirname(sys.argv[1]))
        except OSError:
            pass
