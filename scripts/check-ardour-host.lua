-- Drives Ardour 7 headless (ardour7-lua, Dummy backend) through what a user
-- does with the plug-in; run by check-ardour-host.sh, once per step:
--
--   ardour7-lua check-ardour-host.lua make   FORMAT SESSION_FOLDER WORK_FOLDER INFLUENCE MIX RAIN_DEPTH
--       record a track from the backend's sine generator, insert the plug-in
--       (FORMAT: VST3 or LV2), set the influence, the mix and the rain's
--       depth (percent), render the track through it, save and close
--   ardour7-lua check-ardour-host.lua reopen FORMAT SESSION_FOLDER WORK_FOLDER INFLUENCE MIX RAIN_DEPTH
--       open the saved session, check the three parameters came back,
--       render again and compare with the first render, close
--
-- Each step prints "CHECK-FAILED: ..." and exits non-zero on a failure,
-- writes WORK_FOLDER/<step>-loading before it lets Ardour load the plug-in,
-- and WORK_FOLDER/<step>-closed with the wall-clock time (ns) at which the
-- session was closed, so the wrapper can time the host's exit.

local step, format, sessionFolder, workFolder = arg[1], arg[2], arg[3], arg[4]
local wanted = { influence = tonumber (arg[5]), mix = tonumber (arg[6]), depthRain = tonumber (arg[7]) }
local sessionName = "check"
local recordSeconds = 2
-- Each parameter checked by its ID, with its name and its full scale in
-- percent: a depth goes up to 200 %.
local paramNames = { influence = "Weather Influence", mix = "Mix", depthRain = "Rain depth" }
local paramFullScale = { influence = 100, mix = 100, depthRain = 200 }

local function fail (message)
	print ("CHECK-FAILED: " .. message)
	os.exit (1)
end

local function wallClockNs ()
	local p = io.popen ("date +%s%N")
	local text = p:read ("*l")
	p:close ()
	return text
end

local function writeFile (path, text)
	local f = assert (io.open (path, "wb"))
	f:write (text)
	f:close ()
end

local function readFile (path)
	local f = io.open (path, "rb")
	if not f then return nil end
	local text = f:read ("*a")
	f:close ()
	return text
end

local function near (a, b, tolerance) return math.abs (a - b) <= tolerance end

local function startEngine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if not backend then fail ("no Dummy backend") end
	-- The generator feeds every capture port; a sine gives a signal whose
	-- render through the effect is easy to compare.
	backend:set_device_name ("Sine Wave")
end

local function findPluginInfo ()
	local wantedType = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.name == "Stratolume" and p.type == wantedType then
			return p
		end
	end
	fail ("Ardour does not list the " .. format .. " plug-in")
end

local function theTrack (session)
	for t in session:get_tracks ():iter () do return t:to_track () end
	fail ("the session has no track")
end

local function recordedRegionIfAny (track)
	local found
	for r in track:playlist ():region_list ():iter () do found = r end
	return found
end

local function theRecordedRegion (track)
	return recordedRegionIfAny (track) or fail ("nothing was recorded")
end

-- Polls until the condition holds; a host that never gets there fails the check.
local function waitUntil (what, seconds, condition)
	local t0 = ARDOUR.LuaAPI.monotonic_time ()
	while not condition () do
		if ARDOUR.LuaAPI.monotonic_time () - t0 > seconds * 1000000 then fail ("timed out waiting until " .. what) end
		ARDOUR.LuaAPI.usleep (10000)
	end
end

local function thePluginInsert (track)
	local proc = track:nth_plugin (0)
	if proc:isnil () then fail ("the track has no plug-in") end
	return proc:to_insert ()
end

-- The plug-in's parameters that the check sets, as Ardour shows them. A VST3 plug-in's
-- parameters are control inputs, normalised 0..1 by Ardour; JUCE's LV2
-- publishes them as patch properties, which Ardour holds as property
-- controls in the plug-in's own units.
local function findControls (insert)
	local controls = {}
	local plugin = insert:plugin (0)
	if format == "VST3" then
		local n = 0
		for i = 0, plugin:parameter_count () - 1 do
			if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
				local label = plugin:parameter_label (i)
				for key, name in pairs (paramNames) do
					if label == name then
						local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
						controls[key] = { index = n, lower = t[2].lower, upper = t[2].upper, fullScale = paramFullScale[key] }
					end
				end
				n = n + 1
			end
		end
	else
		local automatable = insert:to_automatable ()
		for param in automatable:all_automatable_params ():iter () do
			local control = automatable:automation_control (param, false)
			if not control:isnil () then
				-- Ardour names a property control after the property's URI,
				-- which ends in the parameter's ID.
				for key, _ in pairs (paramNames) do
					if control:name ():sub (-(#key + 1)) == ":" .. key then
						controls[key] = { control = control, lower = control:lower (), upper = control:upper (),
						                  fullScale = paramFullScale[key] }
					end
				end
			end
		end
	end
	for key, name in pairs (paramNames) do
		if not controls[key] then fail (format .. ": Ardour shows no control for " .. name) end
	end
	return controls
end

-- Percent (the plug-in's unit) to the control's value through its range.
local function controlValue (c, percent) return c.lower + (c.upper - c.lower) * percent / c.fullScale end
local function percentOf (c, value) return (value - c.lower) / (c.upper - c.lower) * c.fullScale end

local function setParameters (insert, controls)
	for key, c in pairs (controls) do
		local value = controlValue (c, wanted[key])
		if format == "VST3" then
			if not ARDOUR.LuaAPI.set_processor_param (insert, c.index, value) then
				fail ("cannot set " .. paramNames[key])
			end
		else
			c.control:set_value (value, PBD.GroupControlDisposition.NoGroup)
		end
	end
end

local function shownPercent (insert, c)
	if format == "VST3" then
		local value, ok = ARDOUR.LuaAPI.get_processor_param (insert, c.index, false)
		return percentOf (c, value)
	end
	return percentOf (c, c.control:get_value ())
end

-- JUCE's own base64 (a length, a dot, then 6-bit groups least significant
-- bit first), as the LV2 wrapper stores the plug-in's state block.
local function decodeJuceBase64 (text)
	local size, body = text:match ("^(%d+)%.(.*)$")
	if not size then return nil end
	size = tonumber (size)
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local bytes, acc, bits = {}, 0, 0
	for i = 1, #body do
		local v = alphabet:find (body:sub (i, i), 1, true)
		if not v then return nil end
		acc = acc | ((v - 1) << bits)
		bits = bits + 6
		while bits >= 8 and #bytes < size do
			bytes[#bytes + 1] = string.char (acc & 0xff)
			acc = acc >> 8
			bits = bits - 8
		end
	end
	return table.concat (bytes)
end

-- The parameters in the newest state the LV2 plug-in saved in the session:
-- Ardour 7.3 never shows restored patch properties in its controls, so what
-- the plug-in itself wrote is read instead.
local function lv2SavedPercents ()
	-- Ardour numbers each state it keeps: state1, state2, ...
	local p = io.popen ("ls -d '" .. sessionFolder .. "'/plugins/*/state* 2>/dev/null | sort -V | tail -n 1")
	local newest = p:read ("*l")
	p:close ()
	if not newest then fail ("LV2: no plug-in state saved in the session") end
	newest = newest .. "/state.ttl"
	local ttl = readFile (newest) or fail ("LV2: cannot read " .. newest)
	local encoded = ttl:match ('StateString>%s+"([^"]*)"') or ttl:match ('StateString>%s+"""(.-)"""')
	if not encoded then fail ("LV2: no state string in " .. newest) end
	local block = decodeJuceBase64 (encoded)
	if not block then fail ("LV2: the saved state string does not decode") end
	local found = {}
	for key, _ in pairs (paramNames) do
		found[key] = tonumber (block:match ('<PARAM id="' .. key .. '" value="([^"]+)"'))
		if not found[key] then fail ("LV2: the saved state holds no " .. key) end
	end
	return found
end

local function render (track, region)
	local start = region:position ():samples ()
	local finish = (region:position () + region:length ()):samples ()
	local out = track:bounce_range (start, finish, ARDOUR.InterThreadInfo (), track:main_outs (), false, "render")
	if out:isnil () then fail ("the render gave no region") end
	local audio = out:to_audioregion ()
	local readable = audio:to_readable ()
	local length = audio:length ():samples ()
	local chunk = 8192
	local shm = ARDOUR.DSP.DspShm (chunk)
	local samples = {}
	for ch = 0, audio:n_channels () - 1 do
		local channel = {}
		for pos = 0, length - 1, chunk do
			local n = math.min (chunk, length - pos)
			if readable:read (shm:to_float (0), pos, n, ch) ~= n then fail ("short read of the render") end
			local a = shm:to_float (0):array ()
			for i = 1, n do channel[#channel + 1] = a[i] end
		end
		samples[ch + 1] = channel
	end
	return samples
end

local function saveRender (samples, path)
	local parts = { string.pack ("<i4i4", #samples, #samples[1]) }
	for _, channel in ipairs (samples) do
		for i = 1, #channel do parts[#parts + 1] = string.pack ("<f", channel[i]) end
	end
	writeFile (path, table.concat (parts))
end

local function loadRender (path)
	local data = readFile (path)
	if not data then fail ("the first render is missing") end
	local channels, length, at = string.unpack ("<i4i4", data)
	local samples = {}
	for ch = 1, channels do
		local channel = {}
		for i = 1, length do channel[i], at = string.unpack ("<f", data, at) end
		samples[ch] = channel
	end
	return samples
end

local function peak (samples)
	local p = 0
	for _, channel in ipairs (samples) do
		for i = 1, #channel do p = math.max (p, math.abs (channel[i])) end
	end
	return p
end

-- From here on the plug-in's module may be in the process: a crash can be its.
local function markLoading () writeFile (workFolder .. "/" .. step .. "-loading", "") end

local function closeAndMark ()
	local t0 = ARDOUR.LuaAPI.monotonic_time ()
	close_session ()
	local ms = (ARDOUR.LuaAPI.monotonic_time () - t0) / 1000
	print (string.format ("%s %s: closing the session took %.0f ms", format, step, ms))
	writeFile (workFolder .. "/" .. step .. "-closed", wallClockNs ())
end

local function make ()
	startEngine ()
	local session = create_session (sessionFolder, sessionName, 48000)
	if not session then fail ("cannot create a session") end

	-- The input is connected here, not by the session: its auto-connect
	-- thread would change the same port's connections while this driver
	-- does (a crash in the backend's port connections now and then). The
	-- outputs it connects to the master bus; that is done before this
	-- driver touches any port.
	local track = session:new_audio_track (1, 2, nil, 1, "Sine", ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, false):front ()
	waitUntil ("the session connected the track's outputs", 30, function ()
		return track:output ():audio (0):connected () and track:output ():audio (1):connected ()
	end)
	local input = track:input ():audio (0)
	input:disconnect_all ()
	input:connect ("system:capture_1")

	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	session:maybe_enable_record (false)
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	-- Timed by the transport, not the wall clock: on a busy machine it can
	-- start rolling late, and the recording would come out short.
	waitUntil ("the transport rolls", 30, function () return session:transport_rolling () end)
	local rollFrom = session:transport_sample ()
	waitUntil ("the recording is long enough", 60,
	           function () return session:transport_sample () - rollFrom >= recordSeconds * 48000 end)
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	-- Ardour's butler thread finishes the capture after the stop and then
	-- adds the region; changing the track's recording state before it is
	-- done races with it (a crash in the butler now and then).
	waitUntil ("the recording is finished", 30,
	           function () return session:transport_stopped () and recordedRegionIfAny (track) ~= nil end)
	ARDOUR.LuaAPI.usleep (300000)
	session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	-- A stopped track still feeds its live input through its plug-ins; with
	-- the input gone, every render hears only the recording.
	input:disconnect_all ()

	local region = theRecordedRegion (track)
	if region:length ():samples () < 48000 then fail ("the recording is too short") end

	markLoading ()
	local info = findPluginInfo ()
	local proc = ARDOUR.LuaAPI.new_plugin (session, info.unique_id, info.type, "")
	if proc:isnil () then fail ("Ardour cannot instantiate the " .. format .. " plug-in") end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert the plug-in") end

	local insert = thePluginInsert (track)
	local controls = findControls (insert)
	setParameters (insert, controls)
	-- The values reach the plug-in in the engine's next cycles (an LV2
	-- property change travels as an event); let them arrive and settle
	-- before rendering.
	ARDOUR.LuaAPI.usleep (500000)
	for key, c in pairs (controls) do
		if not near (shownPercent (insert, c), wanted[key], 0.6) then
			fail (paramNames[key] .. " did not take " .. wanted[key])
		end
	end

	local samples = render (track, region)
	if peak (samples) < 0.01 then fail ("the render is silent") end
	saveRender (samples, workFolder .. "/render-first.f32")

	if session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
	if format == "LV2" then
		local saved = lv2SavedPercents ()
		for key, _ in pairs (paramNames) do
			if not near (saved[key], wanted[key], 0.6) then
				fail ("LV2 saved " .. key .. " " .. saved[key] .. " instead of " .. wanted[key])
			end
		end
	end
end

local function reopen ()
	startEngine ()
	markLoading ()
	local session = load_session (sessionFolder, sessionName)
	if not session then fail ("cannot reopen the session") end
	local track = theTrack (session)
	local insert = thePluginInsert (track)
	if insert:plugin (0):name () ~= "Stratolume" then fail ("the reopened plug-in is " .. insert:plugin (0):name ()) end

	local controls = findControls (insert)
	if format == "VST3" then
		for key, c in pairs (controls) do
			local shown = shownPercent (insert, c)
			if not near (shown, wanted[key], 0.6) then
				fail (string.format ("%s came back as %.2f%% instead of %g%%", paramNames[key], shown, wanted[key]))
			end
		end
	end

	local first = loadRender (workFolder .. "/render-first.f32")
	local again = render (track, theRecordedRegion (track))
	if #again ~= #first or #again[1] ~= #first[1] then
		fail (string.format ("the renders differ in shape: %d x %d against %d x %d", #again, #again[1], #first, #first[1]))
	end
	local worst = 0
	for ch = 1, #first do
		local a, b = first[ch], again[ch]
		for i = 1, #a do worst = math.max (worst, math.abs (a[i] - b[i])) end
	end
	print (string.format ("%s: the renders before and after reopening differ by at most %.3g (peak %.3g)",
	                      format, worst, peak (first)))
	-- Apart from the parameters, the effect follows the weather, which keeps
	-- moving by a few parts in a hundred thousand from render to render;
	-- a parameter lost on reopening moves the render by some hundredths.
	if worst > 1e-3 then fail ("the render after reopening differs from the first") end

	-- Saving again writes what the reopened plug-in holds; for LV2 that is
	-- where the restored parameters show.
	if session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session again") end
	if format == "LV2" then
		local saved = lv2SavedPercents ()
		for key, _ in pairs (paramNames) do
			if not near (saved[key], wanted[key], 0.6) then
				fail ("LV2 came back with " .. key .. " " .. saved[key] .. " instead of " .. wanted[key])
			end
		end
	end
end

if step == "make" then make () elseif step == "reopen" then reopen () else fail ("unknown step " .. tostring (step)) end
-- Each track, region, insert and control the step looked at is a reference
-- that keeps it alive. Left to the interpreter's own end they would go after
-- the session and its engine are gone, and Ardour would tear the route and
-- the plug-in down against freed memory (a crash at exit, now and then).
-- Dropped here, the session tears down everything it holds, plug-in
-- included, when it closes, as the application does.
collectgarbage ("collect")
collectgarbage ("collect")
closeAndMark ()
print ("CHECK-PASSED: " .. format .. " " .. step)
