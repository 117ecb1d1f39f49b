-- Statistics overlay for the player: "i" (or the binding "display-stats-toggle") shows and hides a
-- small panel; the bindings "display-page-1" and "display-page-2" choose what it shows:
-- page 1 what is playing and how, page 2 the file and the decoding figures.
local overlay = mp.create_osd_overlay("ass-events")
local shown = false
local page = 1
local timer = nil

local function value(name, fallback)
    local v = mp.get_property(name)
    if v == nil or v == "" then
        return fallback or "-"
    end
    return v
end

local function playbackLines()
    return {
        "{\\fs18\\bord1}" .. value("media-title", "(none)"),
        "时间 " .. value("time-pos", "0") .. " / " .. value("duration", "0") .. " s",
        "音频 " .. value("audio-codec-name") .. "  " .. value("audio-params/samplerate") .. " Hz  " ..
            value("audio-params/channel-count") .. " ch",
        "视频 " .. value("video-codec") .. "  " .. value("width") .. "x" .. value("height") ..
            "  " .. value("estimated-vf-fps") .. " fps",
        "速度 " .. value("speed", "1") .. "  音量 " .. value("volume", "100"),
        "缓存 " .. value("demuxer-cache-duration", "0") .. " s",
    }
end

local function fileLines()
    return {
        "{\\fs18\\bord1}" .. value("path", "(none)"),
        "格式 " .. value("file-format") .. "  大小 " .. value("file-size", "0") .. " B",
        "码率 音频 " .. value("audio-bitrate", "0") .. "  视频 " .. value("video-bitrate", "0"),
        "丢帧 显示 " .. value("frame-drop-count", "0") .. "  解码 " .. value("decoder-frame-drop-count", "0"),
        "音画同步 " .. value("avsync", "0") .. " s",
    }
end

local function render()
    local lines = page == 2 and fileLines() or playbackLines()
    overlay.data = table.concat(lines, "\\N")
    overlay:update()
end

local function toggle()
    shown = not shown
    if shown then
        render()
        timer = mp.add_periodic_timer(1, render)
    else
        if timer then
            timer:kill()
            timer = nil
        end
        overlay:remove()
    end
end

local function showPage(number)
    return function()
        page = number
        if shown then
            render()
        end
    end
end

mp.add_key_binding("i", "display-stats-toggle", toggle)
mp.add_key_binding(nil, "display-page-1", showPage(1))
mp.add_key_binding(nil, "display-page-2", showPage(2))
mp.register_script_message("display-stats-toggle", toggle)
