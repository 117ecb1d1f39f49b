-- Prints the frame drop counters of the mpv command-line player when a file ends (for
-- bench/media_cpu.sh), straight to stderr so that it works with --no-terminal.
mp.add_hook("on_unload", 50, function()
    io.stderr:write(string.format("drops=%s decoder-drops=%s\n", mp.get_property("frame-drop-count", "0"),
                                  mp.get_property("decoder-frame-drop-count", "0")))
end)
